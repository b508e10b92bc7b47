// The 3D view: a perspective of the house on its lawn, with the faces painted far to near and lit by
// a low sun, windows and the entrance on their walls, and a few trees.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "desktop/DrawingHelpers.hpp"
#include "desktop/HouseModel.hpp"
#include "desktop/ModelDrawing.hpp"

namespace MivoDesktop {

namespace {

using namespace House;

struct V3 {
    double x, y, z;
};
V3 operator-(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 operator+(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 operator*(V3 a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
double Dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 Cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
V3 Normalise(V3 a) {
    const double l = std::sqrt(Dot(a, a));
    return l > 0 ? a * (1.0 / l) : a;
}

struct Camera {
    V3 eye, right, up, forward;
    double focal, cx, cy;

    Camera(V3 from, V3 at, int width, int height) : eye(from) {
        forward = Normalise(at - from);
        right = Normalise(Cross(forward, V3{0, 0, 1}));
        up = Cross(right, forward);
        focal = 1.05 * width;
        cx = width / 2.0;
        cy = height / 2.0;
    }
    bool Project(V3 p, double* sx, double* sy) const {
        const V3 d = p - eye;
        const double z = Dot(d, forward);
        if (z < 0.1) return false;
        *sx = cx + focal * Dot(d, right) / z;
        *sy = cy - focal * Dot(d, up) / z;
        return true;
    }
    double Depth(V3 p) const { return Dot(p - eye, forward); }
};

struct Face {
    std::vector<V3> points;
    double r, g, b;
    bool lit = true;
    std::vector<Face> decals; // windows and doors, painted right after their wall
    double depth = 0;
};

void DrawFace(cairo_t* cr, const Camera& camera, const Face& face) {
    const V3 sun = Normalise(V3{-0.55, -0.75, 0.65});
    const V3 normal = Normalise(Cross(face.points[1] - face.points[0], face.points[2] - face.points[0]));
    // Faces turned away from the camera are hidden behind the ones that face it.
    if (Dot(normal, camera.eye - face.points[0]) <= 0) return;
    const double light = face.lit ? 0.5 + 0.5 * std::max(0.0, Dot(normal, sun)) : 1.0;
    bool first = true;
    for (const V3& p : face.points) {
        double sx = 0, sy = 0;
        if (!camera.Project(p, &sx, &sy)) continue;
        if (first)
            cairo_move_to(cr, sx, sy);
        else
            cairo_line_to(cr, sx, sy);
        first = false;
    }
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, face.r * light, face.g * light, face.b * light);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0.15, 0.12, 0.1, 0.55);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    for (const Face& decal : face.decals)
        DrawFace(cr, camera, decal);
}

// Far faces first (the painter's order), which is enough for one convex house.
void DrawFaces(cairo_t* cr, const Camera& camera, std::vector<Face> faces) {
    for (Face& face : faces) {
        V3 centre{0, 0, 0};
        for (const V3& p : face.points)
            centre = centre + p;
        face.depth = camera.Depth(centre * (1.0 / face.points.size()));
    }
    std::stable_sort(faces.begin(), faces.end(),
                     [](const Face& a, const Face& b) { return a.depth > b.depth; });
    for (const Face& face : faces)
        DrawFace(cr, camera, face);
}

// A rectangle on a wall plane: origin, along-wall unit vector, outward normal.
Face WallRect(V3 origin, V3 along, V3 outward, double from, double to, double bottom, double top, double r,
              double g, double b) {
    const V3 off = outward * 0.03;
    Face f;
    f.points = {origin + along * from + V3{0, 0, bottom} + off, origin + along * to + V3{0, 0, bottom} + off,
                origin + along * to + V3{0, 0, top} + off, origin + along * from + V3{0, 0, top} + off};
    f.r = r;
    f.g = g;
    f.b = b;
    return f;
}

void Tree(cairo_t* cr, const Camera& camera, V3 base, double height) {
    double bx = 0, by = 0, tx = 0, ty = 0;
    if (!camera.Project(base, &bx, &by) || !camera.Project(base + V3{0, 0, height}, &tx, &ty)) return;
    const double size = by - ty;
    cairo_set_source_rgb(cr, 0.36, 0.25, 0.16);
    cairo_rectangle(cr, bx - size * 0.04, by - size * 0.45, size * 0.08, size * 0.45);
    cairo_fill(cr);
    cairo_pattern_t* leaves = cairo_pattern_create_radial(tx - size * 0.1, ty + size * 0.25, size * 0.05, tx,
                                                          ty + size * 0.35, size * 0.4);
    cairo_pattern_add_color_stop_rgb(leaves, 0, 0.45, 0.68, 0.3);
    cairo_pattern_add_color_stop_rgb(leaves, 1, 0.16, 0.38, 0.16);
    cairo_set_source(cr, leaves);
    cairo_arc(cr, tx, ty + size * 0.35, size * 0.33, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(leaves);
}

} // namespace

void Draw3DView(cairo_t* cr, int width, int height) {
    cairo_save(cr);
    const Camera camera(V3{-13.0, -19.0, 8.0}, V3{6.0, 4.5, 2.0}, width, height);

    // Sky down to the horizon, lawn below it.
    double hx = 0, hy = height * 0.45;
    const V3 level{camera.forward.x, camera.forward.y, 0};
    camera.Project(camera.eye + Normalise(level) * 10000.0, &hx, &hy);
    hy = std::clamp(hy, 0.0, static_cast<double>(height));
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, hy);
    cairo_pattern_add_color_stop_rgb(sky, 0, 0.36, 0.58, 0.85);
    cairo_pattern_add_color_stop_rgb(sky, 1, 0.8, 0.88, 0.95);
    cairo_set_source(cr, sky);
    cairo_rectangle(cr, 0, 0, width, hy);
    cairo_fill(cr);
    cairo_pattern_destroy(sky);
    cairo_pattern_t* lawn = cairo_pattern_create_linear(0, hy, 0, height);
    cairo_pattern_add_color_stop_rgb(lawn, 0, 0.56, 0.68, 0.42);
    cairo_pattern_add_color_stop_rgb(lawn, 1, 0.34, 0.52, 0.27);
    cairo_set_source(cr, lawn);
    cairo_rectangle(cr, 0, hy, width, height - hy);
    cairo_fill(cr);
    cairo_pattern_destroy(lawn);

    // A paved terrace and the house's shadow on the ground.
    std::vector<Face> ground;
    Face terrace;
    terrace.points = {
        {-2.5, -2.5, 0.01}, {kLength + 2.5, -2.5, 0.01}, {kLength + 2.5, 0.0, 0.01}, {-2.5, 0.0, 0.01}};
    terrace.r = 0.78;
    terrace.g = 0.74;
    terrace.b = 0.68;
    terrace.lit = false;
    Face shadow;
    shadow.points = {
        {kLength, 0, 0.02},        {kLength + 3.2, 1.8, 0.02}, {kLength + 3.2, kDepth + 1.8, 0.02},
        {3.2, kDepth + 1.8, 0.02}, {0, kDepth, 0.02},          {kLength, kDepth, 0.02}};
    shadow.r = 0.3;
    shadow.g = 0.4;
    shadow.b = 0.24;
    shadow.lit = false;
    ground.push_back(shadow);
    ground.push_back(terrace);
    for (const Face& g : ground) {
        bool first = true;
        for (const V3& p : g.points) {
            double sx = 0, sy = 0;
            if (!camera.Project(p, &sx, &sy)) continue;
            if (first)
                cairo_move_to(cr, sx, sy);
            else
                cairo_line_to(cr, sx, sy);
            first = false;
        }
        cairo_close_path(cr);
        cairo_set_source_rgb(cr, g.r, g.g, g.b);
        cairo_fill(cr);
    }

    Tree(cr, camera, V3{-4.5, 9.5, 0}, 7.5);
    Tree(cr, camera, V3{kLength + 3.5, 11.0, 0}, 6.5);

    // Walls (outward normals), gables and the roof, windows and the door on the walls.
    const double wall[3] = {0.93, 0.9, 0.84};
    const double glass[3] = {0.35, 0.55, 0.72};
    const double roof[3] = {0.62, 0.27, 0.2};
    std::vector<Face> faces;
    const V3 c0{0, 0, 0}, c1{kLength, 0, 0}, c2{kLength, kDepth, 0}, c3{0, kDepth, 0};
    const V3 h{0, 0, kWallHeight};
    auto wallFace = [&](V3 a, V3 b) {
        Face f;
        f.points = {a, b, b + h, a + h};
        f.r = wall[0];
        f.g = wall[1];
        f.b = wall[2];
        faces.push_back(f);
    };
    wallFace(c0, c1); // south
    wallFace(c1, c2); // east
    wallFace(c2, c3); // north
    wallFace(c3, c0); // west
    // Gables on the west and east walls, up to the ridge.
    Face westGable;
    westGable.points = {c3 + h, c0 + h, V3{0, kDepth / 2, kRidgeHeight}};
    westGable.r = wall[0];
    westGable.g = wall[1];
    westGable.b = wall[2];
    faces.push_back(westGable);
    Face eastGable;
    eastGable.points = {c1 + h, c2 + h, V3{kLength, kDepth / 2, kRidgeHeight}};
    eastGable.r = wall[0];
    eastGable.g = wall[1];
    eastGable.b = wall[2];
    faces.push_back(eastGable);
    // Roof planes with the eaves' overhang.
    const double e = kEaves;
    const double eaveZ = kWallHeight - e * (kRidgeHeight - kWallHeight) / (kDepth / 2);
    Face south;
    south.points = {{-e, -e, eaveZ},
                    {kLength + e, -e, eaveZ},
                    {kLength + e, kDepth / 2, kRidgeHeight},
                    {-e, kDepth / 2, kRidgeHeight}};
    south.r = roof[0];
    south.g = roof[1];
    south.b = roof[2];
    faces.push_back(south);
    Face north;
    north.points = {{kLength + e, kDepth + e, eaveZ},
                    {-e, kDepth + e, eaveZ},
                    {-e, kDepth / 2, kRidgeHeight},
                    {kLength + e, kDepth / 2, kRidgeHeight}};
    north.r = roof[0];
    north.g = roof[1];
    north.b = roof[2];
    faces.push_back(north);
    // Windows and the entrance door, matching the plan (the plan's y grows south, the model's north).
    // Each runs along its wall so that the wall's outward side faces the viewer.
    const V3 east{1, 0, 0}, west{-1, 0, 0}, northward{0, 1, 0}, southward{0, -1, 0};
    // faces[0..3] are the south, east, north and west walls.
    for (const Opening& w : kWindows) {
        if (w.horizontal && w.at == 0.0) // the plan's north wall
            faces[2].decals.push_back(WallRect(c2, west, northward, kLength - w.to, kLength - w.from, 0.9,
                                               2.3, glass[0], glass[1], glass[2]));
        else if (w.horizontal) // the plan's south wall
            faces[0].decals.push_back(
                WallRect(c0, east, southward, w.from, w.to, 0.9, 2.3, glass[0], glass[1], glass[2]));
        else if (w.at == 0.0) // west
            faces[3].decals.push_back(
                WallRect(c3, southward, west, w.from, w.to, 0.9, 2.3, glass[0], glass[1], glass[2]));
        else // east
            faces[1].decals.push_back(WallRect(c1, northward, east, kDepth - w.to, kDepth - w.from, 0.9, 2.3,
                                               glass[0], glass[1], glass[2]));
    }
    // The entrance, on the east wall.
    faces[1].decals.push_back(
        WallRect(c1, northward, east, kDepth - 6.6, kDepth - 5.6, 0.0, 2.2, 0.42, 0.3, 0.22));
    DrawFaces(cr, camera, faces);

    Tree(cr, camera, V3{kLength + 3.0, -3.5, 0}, 5.0);

    cairo_set_source_rgba(cr, 0.1, 0.1, 0.1, 0.65);
    Text(cr, "3D  Perspective", 16, height - 16.0, 14, true, false);
    cairo_restore(cr);
}
} // namespace MivoDesktop
