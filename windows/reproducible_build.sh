#!/usr/bin/env bash
# Checks that one commit always gives the same release bytes: builds the Windows module twice in
# two fresh folders, through two different paths to the sources and with different clocks and
# time zones in the environment, and compares the two DLLs with each other and with the module the
# Windows test host passed; checks that the PE and export headers carry no time; then packs each
# into the release zip and compares the zips, and checks SHA256SUMS inside one. Run by ./ehsi test
# after the Wine tests; exits 77 when the cross compiler is missing.
# usage: windows/reproducible_build.sh NATIVE_BUILD_DIR TESTED_MODULE.gau
set -euo pipefail

usage="usage: reproducible_build.sh NATIVE_BUILD_DIR TESTED_MODULE.gau"
native="$(cd "${1:?$usage}" && pwd)"
tested="${2:?$usage}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="$root/build/reproducible"
started=$SECONDS

say() { printf 'reproducible_build: %s\n' "$*" >&2; }
fail() {
    say "FAIL: $*"
    exit 1
}

if ! command -v i686-w64-mingw32-g++ >/dev/null; then
    say "skipped: the i686 MinGW-w64 cross compiler is not installed"
    exit 77
fi
[ -f "$tested" ] || fail "no tested module at $tested"

rm -rf "$work"
mkdir -p "$work"
# The second build reaches the same sources by another path, as another checkout would: a path
# that leaked into the DLL would show as a difference.
ln -s "$root" "$work/another_checkout"

# build_module SOURCE_DIR BUILD_DIR EPOCH ZONE: the module alone, configured from nothing.
build_module() {
    local log="$2.log"
    if ! { SOURCE_DATE_EPOCH="$3" TZ="$4" cmake -S "$1" -B "$2" \
        -DCMAKE_TOOLCHAIN_FILE="$1/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DEHSI_ART_DIR="$native/art/bitmaps" &&
        SOURCE_DATE_EPOCH="$3" TZ="$4" cmake --build "$2" -j2 --target qvd_kx2207a; } >"$log" 2>&1; then
        tail -n 30 "$log" >&2
        fail "the build in $2 failed (log: $log)"
    fi
}
build_module "$root" "$work/first" 315532800 UTC
build_module "$work/another_checkout" "$work/second_build_folder" 1700000000 Pacific/Auckland
first="$work/first/qvd_kx2207a.gau"
second="$work/second_build_folder/qvd_kx2207a.gau"

cmp "$first" "$second" || fail "two clean builds of the same sources differ (cmp -l shows where)"
cmp "$first" "$tested" || fail "a clean build differs from the tested module $tested"

# The PE header's TimeDateStamp (8 bytes into the header that offset 0x3c points at) and the
# export directory's must both be zero.
u32_at() { od -An -tu4 -j"$2" -N4 "$1" | tr -d ' '; }
pe_offset="$(u32_at "$first" 60)"
pe_time="$(u32_at "$first" $((pe_offset + 8)))"
[ "$pe_time" = 0 ] || fail "the PE header carries the time $pe_time"
export_time="$(i686-w64-mingw32-objdump -p "$first" | awk '/^Time\/Date stamp/ && !seen { print $3; seen = 1 }')"
[ "$export_time" = 0 ] || fail "the export directory carries the time '$export_time'"

# The release zips, each with its own drawing of the preview.
version="$(cat "$work/first/version.txt")"
[ "$version" = "$(cat "$work/second_build_folder/version.txt")" ] || fail "the two builds disagree on the version"
pack() {
    SOURCE_DATE_EPOCH=1700000000 TZ="$2" "$root/windows/package.sh" "$version" "$3" \
        "$native/ehsi" "$1/dist" >/dev/null || fail "packing $3 failed"
}
pack "$work/first" UTC "$first"
pack "$work/second_build_folder" America/St_Johns "$second"
zip_name="qvd_kx2207a-$version.zip"
cmp "$work/first/dist/$zip_name" "$work/second_build_folder/dist/$zip_name" ||
    fail "two packings of the same build differ"

# Everything unpacks into one folder named after the release, and nothing beside it.
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "../first/dist/$zip_name")
unpacked="$work/unpacked/qvd_kx2207a-$version"
[ "$(ls -A "$work/unpacked")" = "qvd_kx2207a-$version" ] ||
    fail "the zip unpacks to [$(ls -A "$work/unpacked" | tr '\n' ' ')], not one folder qvd_kx2207a-$version"
(cd "$unpacked" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the unpacked files"
cmp "$unpacked/qvd_kx2207a.gau" "$tested" || fail "the zip's module is not the tested one"

say "two clean builds agree: qvd_kx2207a.gau $(sha256sum "$first" | cut -c1-16)... and" \
    "$zip_name $(sha256sum "$work/first/dist/$zip_name" | cut -c1-16)... ($((SECONDS - started)) s)"
