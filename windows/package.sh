#!/usr/bin/env bash
# Packs a tested module into the release zip a simmer installs from: the module, INSTALL.txt,
# panel.cfg.example, preview.png (drawn by the native `ehsi render`: the ILS approach 14 s in, on
# the localizer intercept), LICENSE and SHA256SUMS, all in one folder named after the release
# (qvd_kx2207a-VERSION/), so that unpacking never scatters them among other files. The same inputs give the same zip bytes
# on any machine: every file is dated SOURCE_DATE_EPOCH (by default the commit time of HEAD), the
# text files get Windows line ends, the modes are fixed, the order is sorted, and Info-ZIP's -X
# leaves out the owner and the access and change times that would differ from run to run.
# Run by ./ehsi package and windows/reproducible_build.sh.
# usage: windows/package.sh VERSION MODULE.gau NATIVE_EHSI_TOOL OUT_DIR
#        (writes OUT_DIR/qvd_kx2207a-VERSION.zip and prints its path)
set -euo pipefail

usage="usage: package.sh VERSION MODULE.gau NATIVE_EHSI_TOOL OUT_DIR"
version="${1:?$usage}"
module="${2:?$usage}"
ehsi="${3:?$usage}"
out_dir="${4:?$usage}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

say() { printf 'package: %s\n' "$*" >&2; }

[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { say "version '$version' is not MAJOR.MINOR.PATCH"; exit 1; }
[ -f "$module" ] || { say "no module at $module"; exit 1; }
[ -x "$ehsi" ] || { say "no native ehsi tool at $ehsi"; exit 1; }

# Zip dates run from 1980 on; an older epoch would be stored as something else.
epoch="${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || true)}"
if ! [[ "$epoch" =~ ^[0-9]+$ ]] || [ "$epoch" -lt 315532800 ]; then
    say "no date for the files: set SOURCE_DATE_EPOCH to seconds since 1970, 1980 or later" \
        "(outside a git checkout it has no default)"
    exit 1
fi

top="$(mktemp -d)"
trap 'rm -rf "$top"' EXIT
umask 022
folder="qvd_kx2207a-$version"
stage="$top/$folder"
mkdir "$stage"

# The text files with the version filled in and Windows line ends: Notepad before Windows 10
# shows a file with bare line feeds as one long line.
text() { sed -e 's/\r$//' -e 's/$/\r/' -e "s/@VERSION@/$version/g" "$1" >"$2"; }
text "$root/docs/INSTALL.txt" "$stage/INSTALL.txt"
text "$root/docs/panel.cfg.example" "$stage/panel.cfg.example"
text "$root/LICENSE" "$stage/LICENSE"
cp "$module" "$stage/qvd_kx2207a.gau"
if ! drawn="$("$ehsi" render "$root/scenarios/ils_approach.toml" --at 14 --out "$stage/render" \
    --quiet 2>&1 >/dev/null)"; then
    say "drawing the preview failed: $drawn"
    exit 1
fi
mv "$stage/render/at_14.00s.png" "$stage/preview.png"
rm -r "$stage/render"

files=(INSTALL.txt LICENSE panel.cfg.example preview.png qvd_kx2207a.gau)
(cd "$stage" && sha256sum "${files[@]}" >SHA256SUMS)
files+=(SHA256SUMS)
mapfile -t files < <(printf '%s\n' "${files[@]}" | LC_ALL=C sort)

chmod 0644 "$stage"/*
chmod 0755 "$stage"
touch -d "@$epoch" "$stage"/* "$stage"

mkdir -p "$out_dir"
zip_path="$(cd "$out_dir" && pwd)/qvd_kx2207a-$version.zip"
rm -f "$zip_path"
# A zip stores local time: in UTC the stored time is the epoch itself, whatever the machine's zone.
# The folder's own entry comes first, so that every unzip program makes it even when it would not
# make folders for the files' paths alone.
(cd "$top" && TZ=UTC zip -X -q -9 "$zip_path" "$folder/" "${files[@]/#/$folder/}")
printf '%s\n' "$zip_path"
