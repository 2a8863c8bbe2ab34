// Builds the WebAssembly module with the project's CMake preset `wasm`
// (Debian's emscripten) and copies it to dist/, where vantrel.mjs loads it.
// CMake rebuilds only what changed, so a build with nothing to do is quick.
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const web = join(dirname(fileURLToPath(import.meta.url)), '..');
const root = join(web, '..');
const built = join(root, 'build', 'wasm', 'web', 'vantrel_wasm.mjs');

function run(...args) {
  try {
    execFileSync('cmake', args, { cwd: root, stdio: ['ignore', 'ignore', 'inherit'] });
  } catch (error) {
    const missing = error.code === 'ENOENT' ? 'cmake is not installed; ' : '';
    console.error(`vantrel: building the WebAssembly module failed: ${missing}` +
      `it needs cmake, ninja and emscripten (apt-get install cmake ninja-build emscripten)`);
    process.exit(1);
  }
}

if (!existsSync(join(root, 'build', 'wasm', 'CMakeCache.txt'))) run('--preset', 'wasm');
run('--build', '--preset', 'wasm');
mkdirSync(join(web, 'dist'), { recursive: true });
copyFileSync(built, join(web, 'dist', 'vantrel_wasm.mjs'));
// The package carries the project's licence, where npm looks for it.
copyFileSync(join(root, 'LICENSE'), join(web, 'LICENSE'));
