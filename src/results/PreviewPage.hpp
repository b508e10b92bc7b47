#pragma once
// The self-contained page the preview palette shows: the image, fitted to the window, zoomed with the
// wheel and panned by dragging. It has no page object and cannot call the add-on.

#include <string>

// The whole document showing `imageFileName`, a bare file name next to the page (inserted as it is:
// the names used never need escaping).
std::string BuildPreviewPage(const std::string& imageFileName);
