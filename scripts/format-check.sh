#!/usr/bin/env bash
# Checks every tracked C++ file against .clang-format without changing any; exits 1 and names
# the lines that differ when one does not match. To reformat instead: clang-format-14 -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$format" ]; then
  echo "format-check: clang-format-14 is not installed (apt-get install clang-format-14)" >&2
  exit 2
fi
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "format-check: not inside the git work tree; it checks the tracked files" >&2
  exit 2
fi
files=()
while IFS= read -r -d '' file; do files+=("$file"); done < <(git ls-files -z -- '*.cpp' '*.h')
if [ "${#files[@]}" -eq 0 ]; then
  echo "format-check: no tracked C++ files" >&2
  exit 2
fi
if "$format" --dry-run -Werror "${files[@]}"; then
  echo "format-check: ${#files[@]} files match .clang-format"
else
  echo "format-check: files differ from .clang-format (see above)" >&2
  exit 1
fi
