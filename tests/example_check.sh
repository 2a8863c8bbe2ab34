#!/usr/bin/env bash
# Builds examples/see.cpp, and its twin in C through the C API, see.c,
# against an installed libvantrel as a user would, outside this source tree:
# once with CMake (find_package(vantrel) and the target vantrel::vantrel,
# which must bring the include directory and C++20 by itself) and once with
# pkg-config and the compiler alone, warnings as errors, see.c as C99 and
# see.cpp also with -fno-exceptions; every program must print
# tests/data/see.txt.
# Usage: tests/example_check.sh PREFIX
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
prefix=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAILED: $*"; exit 1; }

cp -R "$root/examples" "$work/examples"
expected="$root/tests/data/see.txt"

if ! { cmake -S "$work/examples" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" &&
    cmake --build "$work/cmake"; } >"$work/cmake.log" 2>&1; then
  cat "$work/cmake.log"
  fail "the example does not build with find_package(vantrel)"
fi
found=$(sed -n 's/^vantrel_DIR:PATH=//p' "$work/cmake/CMakeCache.txt")
[[ $found == "$prefix/"* ]] || fail "find_package(vantrel) found $found, not the package under $prefix"
for program in see see-no-exceptions see-c; do
  "$work/cmake/$program" >"$work/cmake.txt"
  diff -u "$expected" "$work/cmake.txt" || fail "$program built with CMake prints otherwise"
done
echo "ok: the examples built with CMake"

pc=$(find "$prefix" -name vantrel.pc -path '*/pkgconfig/*')
[ -n "$pc" ] || fail "no vantrel.pc under $prefix"
export PKG_CONFIG_PATH
PKG_CONFIG_PATH=$(dirname "$pc")
read -r -a flags <<<"$(pkg-config --cflags --libs vantrel)"
"${CXX:-g++}" -std=c++20 -Wall -Wextra -Wconversion -Wsign-conversion -Werror \
  "$work/examples/see.cpp" "${flags[@]}" -o "$work/see" ||
  fail "the example does not build with pkg-config's flags: ${flags[*]}"
# As engines built without exceptions build it.
"${CXX:-g++}" -std=c++20 -fno-exceptions -Wall -Wextra -Werror \
  "$work/examples/see.cpp" "${flags[@]}" -o "$work/see-no-exceptions" ||
  fail "the example does not build with -fno-exceptions"
"${CC:-cc}" -std=c99 -pedantic -Wall -Wextra -Werror \
  "$work/examples/see.c" "${flags[@]}" -o "$work/see-c" ||
  fail "the C example does not build with pkg-config's flags: ${flags[*]}"
# Linked as pkg-config says, without a run path: the library is found where
# the prefix keeps it.
libdir=$(pkg-config --variable=libdir vantrel)
for program in see see-no-exceptions see-c; do
  LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$work/$program" \
    >"$work/pkg-config.txt"
  diff -u "$expected" "$work/pkg-config.txt" ||
    fail "$program built with pkg-config prints otherwise"
done
echo "ok: the examples built with pkg-config (${flags[*]})"

# The README's C++, C and Python examples, as a reader pastes them, built
# the same way with warnings as errors, and the Python one run against the
# installed module: each must print what the README shows. (Its JavaScript
# one is run by tests/web_check.sh, against the npm package.)
readme_section() {
  awk '/^## The library in four languages/ { on = 1; next } /^## / { on = 0 } on' \
    "$root/README.md"
}
readme_block() {
  readme_section | awk -v fence="\`\`\`$1" '$0 == fence { on = 1; next } /^```/ { if (on) exit } on'
}
readme_block cpp >"$work/readme.cpp"
readme_block c >"$work/readme.c"
readme_block python >"$work/readme.py"
readme_section | awk '/^It prints/ { after = 1 } after && $0 == "```" { if (on) exit; on = 1; next } on' \
  >"$work/readme.txt"
for file in readme.cpp readme.c readme.py readme.txt; do
  [ -s "$work/$file" ] || fail "the README has no $file where its examples stand"
done
"${CXX:-g++}" -std=c++20 -Wall -Wextra -Werror "$work/readme.cpp" "${flags[@]}" \
  -o "$work/readme-cpp" || fail "the README's C++ example does not build"
"${CC:-cc}" -std=c99 -Wall -Wextra -Werror "$work/readme.c" "${flags[@]}" -o "$work/readme-c" ||
  fail "the README's C example does not build"
module=$(find "$prefix" -name '_vantrel*.so' -path '*/vantrel/*' | head -n 1)
for program in readme-cpp readme-c python; do
  if [ "$program" = python ]; then
    [ -n "$module" ] || { echo "skipped: the README's Python example (no module installed)"; continue; }
    PYTHONPATH=$(dirname "$(dirname "$module")") /usr/bin/python3 "$work/readme.py" \
      >"$work/readme-out.txt" || fail "the README's Python example fails"
  else
    LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$work/$program" \
      >"$work/readme-out.txt"
  fi
  diff -u "$work/readme.txt" "$work/readme-out.txt" ||
    fail "the README's $program example prints otherwise than the README shows"
done
echo "ok: the README's examples print what it shows"
