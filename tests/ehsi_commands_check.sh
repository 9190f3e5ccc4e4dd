#!/usr/bin/env bash
# Holds the README to the one list of `./ehsi` commands, the script's own (`./ehsi help` prints
# it): every command is shown in the README, and the README and docs show no command the script
# does not have. Run by CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
listed="$(./ehsi help | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p' | sort -u)"
shown="$(grep -oh '\./ehsi [a-z][a-z-]*' README.md docs/*.md | cut -d' ' -f2 | sort -u)"
status=0
for name in $listed; do
    grep -qx "$name" <<<"$shown" || { echo "README.md shows no './ehsi $name'"; status=1; }
done
for name in $shown; do
    grep -qx "$name" <<<"$listed" || { echo "the docs show './ehsi $name', which ./ehsi has not"; status=1; }
done
[ "$status" -eq 0 ] && echo "README.md shows each of the $(wc -w <<<"$listed") commands of ./ehsi"
exit "$status"
