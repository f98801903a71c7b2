#!/usr/bin/env bash
# Fails when a C or C++ file that git knows is not laid out as .clang-format says. Uses Debian's
# clang-format 14 (clang-format-14, or clang-format when that is version 14); other versions lay
# out some constructs differently. Reformat a file with: clang-format-14 -i FILE
set -euo pipefail
cd "$(dirname "$0")/.."
tool=""
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null; then
    tool=$candidate
    break
  fi
done
if [ -z "$tool" ]; then
  echo "check_format: clang-format is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi
if ! "$tool" --version | grep -q 'version 14\.'; then
  echo "check_format: $("$tool" --version) is not version 14; its layout may differ" >&2
fi
git ls-files -z '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' | xargs -0 -r "$tool" --dry-run -Werror
echo "format: every C/C++ file git knows follows .clang-format"
