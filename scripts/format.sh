#!/usr/bin/env bash
# Formats the project's C++ sources (every .h and .cpp git knows, but the layer check's broken trees under
# tests/cmake/, whose odd spellings are what they test) with .clang-format, Debian's clang-format.
#   bash scripts/format.sh          formats them in place
#   bash scripts/format.sh --check  changes nothing; fails naming each file that is not formatted (CI runs this)
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "format: clang-format is missing (bash scripts/setup.sh installs it)" >&2; exit 1; }
mapfile -t files < <(git ls-files -- '*.h' '*.cpp' ':!:tests/cmake/**')
case "${1:-}" in
  --check)
    if clang-format --dry-run --Werror "${files[@]}"; then
      echo "format: ${#files[@]} files formatted"
    else
      echo "format: the files above are not formatted: bash scripts/format.sh formats them" >&2
      exit 1
    fi ;;
  "") clang-format -i "${files[@]}" ;;
  *) echo "format: unknown option $1 (give --check or nothing)" >&2; exit 2 ;;
esac
