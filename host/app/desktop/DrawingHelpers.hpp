#pragma once
// Small drawing helpers the two views share.

#include <string>

#include <cairo.h>

namespace MivoDesktop {

inline void SetGrey(cairo_t* cr, double v) {
    cairo_set_source_rgb(cr, v, v, v);
}

inline void Text(cairo_t* cr, const std::string& text, double x, double y, double size, bool bold,
                 bool centred) {
    cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    cairo_move_to(cr, centred ? x - extents.width / 2 - extents.x_bearing : x, y);
    cairo_show_text(cr, text.c_str());
}

// Plan coordinates (metres) to the canvas.
} // namespace MivoDesktop
