#pragma once
// The model the desktop host shows: a small single-storey house, drawn with cairo as a floor plan
// (walls, doors, windows, rooms with their areas, dimensions) or as a perspective 3D view (sky, lawn,
// shaded walls, a gable roof, windows, trees). Pure drawing: the same call paints the window and
// renders the pictures the host saves.

#include <cairo.h>

namespace MivoDesktop {

void DrawFloorPlan(cairo_t* cr, int width, int height);
void Draw3DView(cairo_t* cr, int width, int height);

} // namespace MivoDesktop
