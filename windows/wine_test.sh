#!/usr/bin/env bash
# Runs the Windows test host against the built DLL under Wine, headless and quiet, in a Wine prefix
# kept inside the build folder (set up once, on the first run). Prints the host's failures and its
# closing "N passed, N failed" line; exits non-zero on any failure. With --replay, the host instead
# replays a scenario trace written by the native ehsi_scenario_trace and prints the differences and
# the number of passes compared; with --matrix, it runs the gauge cases and that replay in every
# host state of its matrix and prints a line per state. Run by ./ehsi test.
# usage: windows/wine_test.sh WINDOWS_BUILD_DIR [BITMAP_FOLDER]
#        windows/wine_test.sh --replay TRACE WINDOWS_BUILD_DIR
#        windows/wine_test.sh --matrix TRACE WINDOWS_BUILD_DIR
set -euo pipefail

trace=""
mode=""
if [ "${1:-}" = "--replay" ] || [ "${1:-}" = "--matrix" ]; then
    mode="$1"
    trace="$(cd "$(dirname "${2:?usage: wine_test.sh $mode TRACE WINDOWS_BUILD_DIR}")" &&
        pwd)/$(basename "$2")"
    shift 2
fi
build="$(cd "${1:?usage: wine_test.sh WINDOWS_BUILD_DIR [BITMAP_FOLDER]}" && pwd)"
art="${2:+$(cd "$2" && pwd)}"

export WINEPREFIX="$build/wineprefix"
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no offer to install Mono or Gecko
unset DISPLAY WAYLAND_DISPLAY                # console programs only; nothing needs a screen

# Wine sees the Linux root as drive Z:.
windows_path() { local p="$1"; printf 'Z:%s' "${p//\//\\}"; }

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    printf 'wine_test: setting up the Wine prefix (once per build folder; log: %s)\n' \
        "$build/wineboot.log" >&2
    # The server writes the new prefix's registry when it exits, a few seconds after wineboot.
    if ! { timeout 600 wineboot --init && timeout 60 wineserver --wait; } >"$build/wineboot.log" 2>&1; then
        printf 'wine_test: wineboot failed; see %s\n' "$build/wineboot.log" >&2
        exit 1
    fi
fi

args=("$(windows_path "$build/qvd_kx2207a.gau")")
[ -n "$art" ] && args+=("$(windows_path "$art")")
[ -n "$trace" ] && args=("$mode" "$(windows_path "$trace")" "${args[@]}")
status=0
timeout 300 wine "$build/ehsi_test_host.exe" "${args[@]}" || status=$?
if [ "$status" -ne 0 ]; then
    printf 'wine_test: the Windows test host failed (exit %d)\n' "$status" >&2
fi
exit "$status"
