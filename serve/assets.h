// The bench page's files as the build compiled them in (web/embed.cmake writes their bytes); read by the bench server.
#pragma once

#include <cstddef>

namespace ehsi::serve {

struct WebAsset {
    const char* path;  // the address it is served at: "/index.html", "/app.js", ...
    const char* type;  // its Content-Type
    const unsigned char* data;
    size_t size;
};

extern const WebAsset WebAssets[];
extern const size_t WebAssetCount;

}  // namespace ehsi::serve
