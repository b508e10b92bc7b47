// The floor plan: the drawing sheet's grid, room floors, walls with their windows and doors, room
// names with their areas, overall dimensions and the north arrow.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "desktop/DrawingHelpers.hpp"
#include "desktop/HouseModel.hpp"
#include "desktop/ModelDrawing.hpp"

namespace MivoDesktop {

namespace {

using namespace House;

// Maps plan metres to canvas pixels with one scale for both axes, offset by the plan's top-left
// corner on the canvas.
struct PlanFrame {
    double scale, left, top;
    double X(double x) const { return left + x * scale; }
    double Y(double y) const { return top + y * scale; }
};

void FillBox(cairo_t* cr, const PlanFrame& f, const Box& b) {
    cairo_rectangle(cr, f.X(b.x0), f.Y(b.y0), (b.x1 - b.x0) * f.scale, (b.y1 - b.y0) * f.scale);
}

// Gives the rectangle cleared for a window or door: the span from..to along the wall, across the
// wall's thickness plus 0.02 m past each face. Example: the north window {horizontal, at 0, 1.2 to
// 3.2, 0.30} gives centre 0.15 and half 0.17, so the box is x 1.2..3.2, y -0.02..0.32.
Box OpeningBox(bool horizontal, double at, double from, double to, double thickness) {
    const double half = thickness / 2 + 0.02;
    double centre = at;
    // Outer walls sit inside the footprint.
    if (at == 0.0) centre = thickness / 2;
    // Only horizontal openings test kDepth and only vertical ones test kLength, since those are
    // the far outer walls.
    if ((horizontal && at == kDepth) || (!horizontal && at == kLength)) centre = at - thickness / 2;
    return horizontal ? Box{from, centre - half, to, centre + half}
                      : Box{centre - half, from, centre + half, to};
}

// Draws a grey line with a short 45-degree tick across each end. The label is centred 6 px above
// the line, or, when vertical, turned a quarter turn and centred 6 px left of it.
void DimensionLine(cairo_t* cr, double x0, double y0, double x1, double y1, const std::string& label,
                   bool vertical) {
    SetGrey(cr, 0.35);
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
    for (const double* p : {&x0, &x1}) {
        const double px = *p;
        const double py = p == &x0 ? y0 : y1;
        cairo_move_to(cr, px - 4, py + 4);
        cairo_line_to(cr, px + 4, py - 4);
        cairo_stroke(cr);
    }
    if (vertical) {
        cairo_save(cr);
        cairo_translate(cr, x0 - 6, (y0 + y1) / 2);
        cairo_rotate(cr, -M_PI / 2);
        Text(cr, label, 0, 0, 12, false, true);
        cairo_restore(cr);
    } else {
        Text(cr, label, (x0 + x1) / 2, y0 - 6, 12, false, true);
    }
}
} // namespace

void DrawFloorPlan(cairo_t* cr, int width, int height) {
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0.985, 0.98, 0.965);
    cairo_paint(cr);

    // The drawing sheet's grid, one line per metre of the plan.
    const double margin = 70;
    // Takes the largest scale at which both dimensions fit inside the margins, never below 1 px
    // per metre. For a 1000 x 630 canvas: min(860/12, 490/9) = min(71.7, 54.4) = 54.4.
    const double scale =
        std::max(1.0, std::min((width - 2 * margin) / kLength, (height - 2 * margin) / kDepth));
    // Centres the plan, then moves it 10 px lower. With scale 54.4 on 1000 x 630: left = (1000 -
    // 653.3)/2 = 173.3 and top = (630 - 490)/2 + 10 = 80.
    const PlanFrame f{scale, (width - kLength * scale) / 2, (height - kDepth * scale) / 2 + 10};
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, 0.88, 0.9, 0.93);
    // Starting at left modulo scale puts one grid line on the plan's west edge and one every metre
    // from it across the canvas. With left 173.3 and scale 54.4, the first line falls at about 10
    // px.
    for (double x = std::fmod(f.left, scale); x < width; x += scale) {
        // Floor plus 0.5 centres each 1 px line on a pixel column.
        cairo_move_to(cr, std::floor(x) + 0.5, 0);
        cairo_line_to(cr, std::floor(x) + 0.5, height);
    }
    for (double y = std::fmod(f.top, scale); y < height; y += scale) {
        cairo_move_to(cr, 0, std::floor(y) + 0.5);
        cairo_line_to(cr, width, std::floor(y) + 0.5);
    }
    cairo_stroke(cr);

    // Room floors, then their names and areas.
    const double floorTints[][3] = {
        {0.96, 0.93, 0.86}, {0.9, 0.94, 0.96}, {0.95, 0.9, 0.9}, {0.88, 0.95, 0.95}, {0.94, 0.94, 0.9}};
    int tint = 0;
    for (const Room& room : kRooms) {
        // Uses one tint per room in kRooms order; the table has five tints, as kRooms has five
        // rooms.
        cairo_set_source_rgb(cr, floorTints[tint][0], floorTints[tint][1], floorTints[tint][2]);
        ++tint;
        FillBox(cr, f, room.box);
        cairo_fill(cr);
    }

    // Walls: solid outer walls, lighter inner walls.
    const Box outer[] = {{0, 0, kLength, kOuterWall},
                         {0, kDepth - kOuterWall, kLength, kDepth},
                         {0, 0, kOuterWall, kDepth},
                         {kLength - kOuterWall, 0, kLength, kDepth}};
    SetGrey(cr, 0.18);
    for (const Box& b : outer)
        FillBox(cr, f, b);
    cairo_fill(cr);
    SetGrey(cr, 0.38);
    for (const Box& b : kInnerWalls)
        FillBox(cr, f, b);
    cairo_fill(cr);

    // Windows: the wall opened, with the glass as three thin lines.
    for (const Opening& w : kWindows) {
        const Box b = OpeningBox(w.horizontal, w.at, w.from, w.to, w.thickness);
        // The paper colour erases the wall under the opening before the glass is drawn.
        cairo_set_source_rgb(cr, 0.985, 0.98, 0.965);
        FillBox(cr, f, b);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.2, 0.45, 0.75);
        cairo_set_line_width(cr, 1.2);
        for (int i = 0; i < 3; ++i) {
            // The three glass lines sit at 20, 50 and 80 per cent across the wall's thickness.
            const double t = 0.2 + 0.3 * i;
            if (w.horizontal) {
                const double y = b.y0 + (b.y1 - b.y0) * t;
                cairo_move_to(cr, f.X(b.x0), f.Y(y));
                cairo_line_to(cr, f.X(b.x1), f.Y(y));
            } else {
                const double x = b.x0 + (b.x1 - b.x0) * t;
                cairo_move_to(cr, f.X(x), f.Y(b.y0));
                cairo_line_to(cr, f.X(x), f.Y(b.y1));
            }
        }
        cairo_stroke(cr);
        SetGrey(cr, 0.18);
        cairo_set_line_width(cr, 1);
        FillBox(cr, f, b);
        cairo_stroke(cr);
    }

    // Doors: the opening, the leaf and its swing.
    for (const Door& d : kDoors) {
        const Box b = OpeningBox(d.horizontal, d.at, d.from, d.to, d.thickness);
        cairo_set_source_rgb(cr, 0.985, 0.98, 0.965);
        FillBox(cr, f, b);
        cairo_fill(cr);
        const double width_m = d.to - d.from;
        const double sign = d.swingPositive ? 1 : -1;
        // Works out the hinge (hx, hy), the open leaf's end (lx, ly) and the swing arc's angles,
        // in cairo's y-down sense where π/2 points south. Example: the living-to-bedroom door
        // {horizontal, at 5.0, 2.4 to 3.3, 0.12, positive} has b.y1 = 5.08. Its hinge is (2.4,
        // 5.08), the leaf ends at (2.4, 5.98) and the arc runs from 0 to π/2.
        double hx = 0, hy = 0, lx = 0, ly = 0, start = 0, end = 0;
        if (d.horizontal) {
            const double y = d.swingPositive ? b.y1 : b.y0;
            hx = d.from;
            hy = y;
            lx = d.from;
            ly = y + sign * width_m;
            start = d.swingPositive ? 0 : -M_PI / 2;
            end = d.swingPositive ? M_PI / 2 : 0;
        } else {
            const double x = d.swingPositive ? b.x1 : b.x0;
            hx = x;
            hy = d.from;
            lx = x + sign * width_m;
            ly = d.from;
            start = d.swingPositive ? 0 : M_PI / 2;
            end = d.swingPositive ? M_PI / 2 : M_PI;
        }
        SetGrey(cr, 0.25);
        cairo_set_line_width(cr, 2);
        cairo_move_to(cr, f.X(hx), f.Y(hy));
        cairo_line_to(cr, f.X(lx), f.Y(ly));
        cairo_stroke(cr);
        cairo_set_line_width(cr, 0.8);
        const double dashes[] = {4, 3};
        cairo_set_dash(cr, dashes, 2, 0);
        // The arc's radius is the door width, so it joins the open leaf's end to the far end of
        // the opening.
        cairo_arc(cr, f.X(hx), f.Y(hy), width_m * scale, start, end);
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
    }

    // Room names and areas.
    for (const Room& room : kRooms) {
        // The area comes from the room's inner faces; the living room gives 6.64 x 4.64 = 30.8
        // square metres.
        const double area = (room.box.x1 - room.box.x0) * (room.box.y1 - room.box.y0);
        char text[32];
        std::snprintf(text, sizeof text, "%.1f m\xC2\xB2", area);
        const double cx = f.X((room.box.x0 + room.box.x1) / 2);
        const double cy = f.Y((room.box.y0 + room.box.y1) / 2);
        SetGrey(cr, 0.15);
        // Font sizes grow with the scale but never fall below a minimum; at scale 54.4 the name is
        // 16.3 pt. The area line sits at least 12 px below the name.
        Text(cr, room.name, cx, cy - 2, std::max(10.0, scale * 0.3), true, true);
        SetGrey(cr, 0.35);
        Text(cr, text, cx, cy + std::max(12.0, scale * 0.34), std::max(9.0, scale * 0.24), false, true);
    }

    // Overall dimensions.
    DimensionLine(cr, f.X(0), f.Y(0) - 28, f.X(kLength), f.Y(0) - 28, "12.00", false);
    DimensionLine(cr, f.X(0) - 28, f.Y(0), f.X(0) - 28, f.Y(kDepth), "9.00", true);

    // North arrow and title.
    const double nx = width - 40, ny = 50;
    SetGrey(cr, 0.2);
    cairo_move_to(cr, nx, ny - 22);
    cairo_line_to(cr, nx + 9, ny + 10);
    cairo_line_to(cr, nx, ny + 4);
    cairo_line_to(cr, nx - 9, ny + 10);
    cairo_close_path(cr);
    cairo_fill(cr);
    Text(cr, "N", nx, ny + 26, 13, true, true);
    SetGrey(cr, 0.25);
    Text(cr, "Ground floor  1:100", 16, height - 16.0, 14, true, false);
    cairo_restore(cr);
}
} // namespace MivoDesktop
