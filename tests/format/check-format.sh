#!/usr/bin/env bash
# Checks that the project's C++ sources are formatted as the repository's .clang-format says.
#   check-format.sh CLANG_FORMAT SOURCE_DIR
set -euo pipefail
clang_format="$1"
cd "$2"
mapfile -d '' files < <(find parameters files plugin engine kernels arp effects presets editor tools tests benchmarks \
    -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
[ "${#files[@]}" -gt 0 ] || { echo "no sources found"; exit 1; }
unformatted=()
for f in "${files[@]}"; do
    if ! "$clang_format" --style=file "$f" | cmp -s - "$f"; then
        unformatted+=("$f")
    fi
done
if [ "${#unformatted[@]}" -gt 0 ]; then
    echo "not formatted as .clang-format says (run: clang-format -i FILE):"
    printf '  %s\n' "${unformatted[@]}"
    exit 1
fi
echo "${#files[@]} sources formatted as .clang-format says"
