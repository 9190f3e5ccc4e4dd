#!/usr/bin/env bash
# Fails when a C++ file that git tracks differs from what clang-format makes of it; run by CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "not a git checkout: nothing to check"
    exit 77
fi
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "every tracked C++ file is formatted"
