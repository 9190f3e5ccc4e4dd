// The bench's frames as PNG, encoded for speed rather than size: the page asks for one up to ten
// times a second at the screen's own pixels (1300 pixels square on a 2x screen), where Cairo's
// own writer, at zlib's default level, takes longer than drawing the frame.
#pragma once

#include <cairo.h>

#include <string>

namespace ehsi::tools {

// An image surface (ARGB32 or RGB24) as an RGB PNG over black, appended to out: premultiplied
// colours are what the picture shows over black, so alpha is simply left out. False, and says
// why, when the surface cannot be read or encoded.
bool EncodeFramePng(cairo_surface_t* surface, std::string* out, std::string* error);

}  // namespace ehsi::tools
