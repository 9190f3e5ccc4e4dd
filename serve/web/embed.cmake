# Turns the bench page's files into a C++ source of byte arrays, so that `ehsi serve` carries its
# page; run by the build as `cmake -DOUTPUT=file.cpp -DFILES=a;b;c -P embed.cmake`.
set(types_html "text/html; charset=utf-8")
set(types_js "text/javascript; charset=utf-8")
set(types_css "text/css; charset=utf-8")
set(types_svg "image/svg+xml")
set(types_png "image/png")

set(arrays "")
set(table "")
set(count 0)
foreach(file IN LISTS FILES)
    get_filename_component(name "${file}" NAME)
    get_filename_component(ext "${file}" LAST_EXT)
    string(SUBSTRING "${ext}" 1 -1 ext)
    if(NOT DEFINED types_${ext})
        message(FATAL_ERROR "embed.cmake: no Content-Type for ${name}")
    endif()
    file(READ "${file}" hex HEX)
    string(LENGTH "${hex}" hex_length)
    math(EXPR size "${hex_length} / 2")
    # Sixteen bytes a line.
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
    string(APPEND arrays "constexpr unsigned char Asset${count}[] = {\n    ${bytes}0x00};\n\n")
    string(APPEND table "    {\n        .path = \"/${name}\",\n        .type = \"${types_${ext}}\",\n"
                        "        .data = Asset${count},\n        .size = ${size},\n    },\n")
    math(EXPR count "${count} + 1")
endforeach()

set(source "// The bench page's files, written by serve/web/embed.cmake from serve/web/.
#include \"serve/assets.h\"

namespace ehsi::serve {

namespace {

// Each array ends in a zero that the size leaves out.
${arrays}}  // namespace

const WebAsset WebAssets[] = {
${table}};
const size_t WebAssetCount = ${count};

}  // namespace ehsi::serve
")

file(WRITE "${OUTPUT}" "${source}")
