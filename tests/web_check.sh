#!/usr/bin/env bash
# The npm package as its users meet it:
#   - `npm ci` and `npm test` in web/, which build the WebAssembly module
#     (CMake preset wasm, Debian's emscripten) and run its tests under
#     node's test runner;
#   - the page in web/demo/, driven in Debian's headless Chromium;
#   - `npm pack`, what the tarball holds, and the tarball installed into a
#     project of its own, where an ES module and the TypeScript compiler
#     use it by its name;
#   - the benchmark against rot.js, one short round, kept running.
# Usage: tests/web_check.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

cd "$root/web"
npm ci --no-audit --no-fund >/dev/null
echo "-- npm test"
npm test 2>&1 | tail -n 9
echo "-- the page in headless Chromium"
VANTREL_SCREENSHOT="$work/page.png" npm run page-test 2>&1 | tail -n 9
[ -s "$work/page.png" ] || fail "no screenshot of the page"

echo "-- npm pack, installed into a project of its own"
npm pack --pack-destination "$work" >/dev/null 2>&1
tarball=$(ls "$work"/vantrel-*.tgz)
tar -tzf "$tarball" | sort >"$work/contents"
printf '%s\n' package/LICENSE package/README.md package/dist/vantrel_wasm.mjs \
  package/package.json package/vantrel.d.ts package/vantrel.mjs >"$work/expected"
diff "$work/expected" "$work/contents" || fail "the package holds other files than these"
mkdir "$work/game"
cd "$work/game"
echo '{ "name": "game", "version": "1.0.0", "type": "module", "private": true }' >package.json
npm install --no-audit --no-fund --offline "$tarball" >/dev/null
cat >game.mjs <<'JS'
import { FieldOfView, Grid } from 'vantrel';
const grid = new Grid(9, 5);
grid.set(6, 2);
const cells = new FieldOfView(4).list(grid, 2, 2, { walls: 'facing' });
console.log(`${cells.length / 2} cells in view; the wall at (6, 2) ${
  new FieldOfView(4).sees(grid, 2, 2, 6, 2) ? 'is seen' : 'is hidden'}`);
JS
[ "$(node game.mjs)" = "33 cells in view; the wall at (6, 2) is seen" ] ||
  fail "the installed package gave: $(node game.mjs)"
# The README's JavaScript example, as a reader pastes it.
section() {
  awk '/^## The library in four languages/ { on = 1; next } /^## / { on = 0 } on' \
    "$root/README.md"
}
section | awk '$0 == "```js" { on = 1; next } /^```/ { if (on) exit } on' >see.mjs
section | awk '/^It prints/ { after = 1 } after && $0 == "```" { if (on) exit; on = 1; next } on' \
  >expected.txt
[ -s see.mjs ] && [ -s expected.txt ] || fail "the README has no JavaScript example"
node see.mjs >printed.txt || fail "the README's JavaScript example fails"
diff -u expected.txt printed.txt || fail "the README's JavaScript example prints otherwise"
cp "$root/web/test/types/game.ts" .
"$root/web/node_modules/.bin/tsc" --strict --noEmit --module nodenext --target es2022 game.ts ||
  fail "TypeScript refused the declarations"
echo "installed, imported by name, typed, and the README's example prints what it shows"

echo "-- the benchmark against rot.js, one short round"
cd "$root/web"
node ../bench/web/fov_bench.mjs 1
