#pragma once
// The house both views draw, in metres: a single storey of 12 x 9 m with five rooms. Plan coordinates
// have x growing east and y growing south, as on paper; the 3D model's y grows north.

namespace MivoDesktop::House {

constexpr double kLength = 12.0; // east-west
constexpr double kDepth = 9.0;   // north-south
constexpr double kOuterWall = 0.30;
constexpr double kInnerWall = 0.12;
constexpr double kWallHeight = 3.0;
constexpr double kRidgeHeight = 5.4;
constexpr double kEaves = 0.45; // roof overhang

struct Box {
    double x0, y0, x1, y1;
};

// Inner walls (x0, y0, x1, y1), plan coordinates with y growing south as on paper.
inline const Box kInnerWalls[] = {
    {7.0 - kInnerWall / 2, 0, 7.0 + kInnerWall / 2, 4.0},                  // living | kitchen
    {0, 5.0 - kInnerWall / 2, 7.0 + kInnerWall / 2, 5.0 + kInnerWall / 2}, // living / bedroom, bath
    {7.0, 4.0 - kInnerWall / 2, kLength, 4.0 + kInnerWall / 2},            // kitchen / hall
    {4.6 - kInnerWall / 2, 5.0, 4.6 + kInnerWall / 2, kDepth},             // bedroom | bath
    {7.0 - kInnerWall / 2, 5.0, 7.0 + kInnerWall / 2, kDepth},             // bath | hall
};

struct Opening {
    bool horizontal; // in a wall running east-west
    double at;       // the wall's position (y for horizontal walls, x for vertical ones)
    double from, to; // along the wall
    double thickness;
};

// Windows in the outer walls.
inline const Opening kWindows[] = {
    {true, 0.0, 1.2, 3.2, kOuterWall},      {true, 0.0, 4.2, 6.0, kOuterWall},
    {true, 0.0, 8.6, 10.6, kOuterWall},     {false, 0.0, 1.2, 3.4, kOuterWall},
    {true, kDepth, 1.0, 3.0, kOuterWall},   {true, kDepth, 5.2, 6.4, kOuterWall},
    {false, kLength, 1.2, 2.8, kOuterWall}, {true, kDepth, 8.2, 10.8, kOuterWall},
};

struct Door {
    bool horizontal;
    double at, from, to;
    double thickness;
    bool swingPositive; // opens towards growing coordinates
};

inline const Door kDoors[] = {
    {false, kLength, 5.6, 6.6, kOuterWall, false}, // entrance, into the hall
    {true, 4.0, 8.6, 9.5, kInnerWall, false},      // hall -> kitchen
    {false, 7.0, 5.8, 6.7, kInnerWall, false},     // hall -> bath
    {true, 5.0, 5.6, 6.5, kInnerWall, false},      // bath -> living
    {true, 5.0, 2.4, 3.3, kInnerWall, true},       // living -> bedroom
    {false, 7.0, 2.6, 3.5, kInnerWall, true},      // living -> kitchen
};

struct Room {
    const char* name;
    Box box; // inner faces
};

inline const Room kRooms[] = {
    {"Living room", {kOuterWall, kOuterWall, 7.0 - kInnerWall / 2, 5.0 - kInnerWall / 2}},
    {"Kitchen", {7.0 + kInnerWall / 2, kOuterWall, kLength - kOuterWall, 4.0 - kInnerWall / 2}},
    {"Bedroom", {kOuterWall, 5.0 + kInnerWall / 2, 4.6 - kInnerWall / 2, kDepth - kOuterWall}},
    {"Bath", {4.6 + kInnerWall / 2, 5.0 + kInnerWall / 2, 7.0 - kInnerWall / 2, kDepth - kOuterWall}},
    {"Hall", {7.0 + kInnerWall / 2, 4.0 + kInnerWall / 2, kLength - kOuterWall, kDepth - kOuterWall}},
};

} // namespace MivoDesktop::House
