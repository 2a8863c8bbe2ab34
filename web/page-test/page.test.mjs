// The demo page in headless Chromium, driven by a real mouse: what it draws
// must be the library's views, byte for byte and colour for colour.
//
// Run from web/: node scripts/build.mjs && node --test page-test/
// The screenshot goes to $VANTREL_SCREENSHOT, else to vantrel-demo.png in
// the system's temporary folder.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { readFile, stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, extname, join, normalize, sep } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { FieldOfView, FogOfWar, Grid } from '../vantrel.mjs';

const kChromium = '/usr/bin/chromium';
const haveChromium = existsSync(kChromium);
const web = join(dirname(fileURLToPath(import.meta.url)), '..');

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.wasm': 'application/wasm',
};

// The web folder over HTTP, as any static server would serve it.
function serve() {
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    let file = join(web, normalize(path));
    if (file !== web && !file.startsWith(web + sep)) {
      response.writeHead(403).end();
      return;
    }
    try {
      if ((await stat(file)).isDirectory()) file = join(file, 'index.html');
      const body = await readFile(file);
      response.writeHead(200, { 'Content-Type': kTypes[extname(file)] ?? 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

let server;
let browser;
let base;

before(async () => {
  if (!haveChromium) return;
  const { chromium } = await import('playwright-core');
  server = await serve();
  base = `http://127.0.0.1:${server.address().port}`;
  browser = await chromium.launch({ executablePath: kChromium, args: ['--no-sandbox'], headless: true });
});

after(async () => {
  await browser?.close();
  server?.close();
});

// A test of a fresh page, skipped where there is no Chromium; the page must
// log no error and fail no request.
function pageTest(name, body) {
  test(name, async (t) => {
    if (!haveChromium) {
      t.skip(`${kChromium} is not installed`);
      return;
    }
    const { page, problems } = await openDemo();
    await body(page);
    assert.deepEqual(problems, []);
    await page.close();
  });
}

// The demo, loaded and ready, with every script error, console error and
// failed request it meets gathered in `problems`.
async function openDemo() {
  const page = await browser.newPage({ viewport: { width: 1300, height: 900 } });
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
  });
  page.on('response', (response) => {
    if (response.status() >= 400) problems.push(`${response.status()} for ${response.url()}`);
  });
  await page.goto(`${base}/demo/`);
  await page.waitForFunction(() => window.vantrelDemo?.ready === true && window.vantrelDemo.shown() !== null);
  return { page, problems };
}

// Two animation frames: the page draws in its frame callback, so after two
// it has drawn what the input before them changed.
function nextFrames(page) {
  return page.evaluate(() => new Promise((resolve) => {
    requestAnimationFrame(() => requestAnimationFrame(resolve));
  }));
}

// The last frame the page drew, and the colour of each cell on its canvas,
// read in one go so that both are of the same frame. A cell's colour is
// read near its top-left corner, clear of the marks drawn at its centre.
function readFrame(page) {
  return page.evaluate(() => {
    const shown = window.vantrelDemo.shown();
    const canvas = document.getElementById('map');
    const side = canvas.width / shown.width;
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const colours = [];
    for (let y = 0; y < shown.height; ++y) {
      for (let x = 0; x < shown.width; ++x) {
        const at = 4 * ((y * side + 1) * canvas.width + x * side + 1);
        colours.push(`${pixels[at]},${pixels[at + 1]},${pixels[at + 2]}`);
      }
    }
    return { shown, colours, side };
  });
}

// Cells of one kind (`kindOf(k)`) share one colour, and kinds differ in it.
function assertColoursByKind(colours, kindOf) {
  const byKind = new Map();
  colours.forEach((colour, k) => {
    const kind = kindOf(k);
    if (!byKind.has(kind)) byKind.set(kind, new Set());
    byKind.get(kind).add(colour);
  });
  const seen = new Map();
  for (const [kind, set] of byKind) {
    assert.equal(set.size, 1, `the cells of kind ${kind} are drawn in ${[...set].join(' and ')}`);
    const [colour] = set;
    assert.ok(!seen.has(colour), `kinds ${seen.get(colour)} and ${kind} are both drawn in ${colour}`);
    seen.set(colour, kind);
  }
  return byKind;
}

function gridOf(shown) {
  const grid = new Grid(shown.width, shown.height);
  grid.setAll(Uint8Array.from(shown.cells));
  return grid;
}

// The top-left corner of a clear `side` x `side` square with no viewer in it.
function clearSquare(shown, side) {
  for (let y0 = 1; y0 + side < shown.height; ++y0) {
    for (let x0 = 1; x0 + side < shown.width; ++x0) {
      let clear = !shown.viewers.some((v) => v.x >= x0 && v.x < x0 + side && v.y >= y0 && v.y < y0 + side);
      for (let y = y0; clear && y < y0 + side; ++y) {
        for (let x = x0; clear && x < x0 + side; ++x) clear = shown.cells[y * shown.width + x] === 0;
      }
      if (clear) return { x0, y0 };
    }
  }
  return null;
}

pageTest('walls drawn and a viewer placed with the mouse are seen as the library sees them', async (page) => {
  const start = (await readFrame(page)).shown;
  const { width, height } = start;
  const square = clearSquare(start, 12);
  assert.ok(square !== null, 'the sample map has a clear 12 x 12 square to draw in');
  const { x0, y0 } = square;

  const box = await page.locator('#map').boundingBox();
  const at = (x, y) => [box.x + (x + 0.5) * box.width / width, box.y + (y + 0.5) * box.height / height];

  // A wall down the square in one quick drag (the pointer skips cells), then
  // a door erased in it by a click.
  await page.click('label[for=tool-walls]');
  const wallX = x0 + 5;
  const doorY = y0 + 6;
  await page.mouse.move(...at(wallX, y0));
  await page.mouse.down();
  await page.mouse.move(...at(wallX, y0 + 11), { steps: 3 });
  await page.mouse.up();
  await page.mouse.click(...at(wallX, doorY));
  const cells = start.cells.slice();
  for (let y = y0; y < y0 + 12; ++y) cells[y * width + wallX] = 1;
  cells[doorY * width + wallX] = 0;

  // A viewer placed by a click, then dragged a cell right and one up, two
  // rows above the door and three cells from it.
  await page.click('label[for=tool-viewers]');
  await page.mouse.click(...at(x0 + 1, y0 + 5));
  await page.mouse.move(...at(x0 + 1, y0 + 5));
  await page.mouse.down();
  await page.mouse.move(...at(x0 + 2, y0 + 4), { steps: 4 });
  await page.mouse.up();
  const viewer = { x: x0 + 2, y: y0 + 4 };

  // The last looks through the door.
  const cases = [
    { radius: 7, walls: 'seen', symmetric: false },
    { radius: 12, walls: 'unseen', symmetric: true },
    { radius: 9, walls: 'facing', symmetric: false, cone: { direction: 30, width: 100 } },
  ];
  for (const { radius, cone, ...options } of cases) {
    await page.fill('#radius', String(radius));
    await page.selectOption('#walls', options.walls);
    await page.setChecked('#symmetric', options.symmetric);
    await page.setChecked('#cone', cone !== undefined);
    if (cone !== undefined) {
      await page.fill('#direction', String(cone.direction));
      await page.fill('#width', String(cone.width));
      options.cone = cone;
    }
    await nextFrames(page);
    const { shown, colours } = await readFrame(page);
    const label = JSON.stringify({ radius, ...options });
    assert.deepEqual({ radius: shown.radius, options: shown.options }, { radius, options },
      'the view drawn is of the options chosen');

    assert.deepEqual(shown.cells, cells, 'the map holds the wall drawn and the door erased');
    assert.equal(shown.viewers.length, start.viewers.length + 1, 'one viewer was added');
    assert.deepEqual(shown.viewers[shown.selected], viewer, 'the selected viewer is where it was dropped');

    const grid = gridOf(shown);
    const fov = new FieldOfView(radius);
    const view = fov.compute(grid, viewer.x, viewer.y, options);
    assert.deepEqual(shown.inView, Array.from(view), `the selected viewer's view, ${label}`);
    // The wall hides some of the square beyond it, the door shows some.
    const beyond = new Set();
    for (let y = y0; y < y0 + 12; ++y) {
      for (let x = wallX + 1; x < x0 + 12; ++x) beyond.add(view[y * width + x]);
    }
    assert.deepEqual([...beyond].sort(), [0, 1], `beyond the wall, ${label}`);
    const others = new Uint8Array(width * height);
    shown.viewers.forEach((v, i) => {
      if (i === shown.selected) return;
      fov.compute(grid, v.x, v.y, options).forEach((seen, k) => { others[k] |= seen; });
    });
    assert.deepEqual(shown.othersView, Array.from(others), `the other viewers' views, ${label}`);
    fov.free();
    grid.free();

    // On the canvas: a colour per kind of cell, as the library's views say.
    const kinds = assertColoursByKind(colours, (k) =>
      `${cells[k] ? 'wall' : 'floor'} ${view[k] ? 'in view' : others[k] ? 'in another view' : 'out of view'}`);
    assert.ok(kinds.has('floor in view') && kinds.has('floor out of view'), label);
    const count = view.reduce((sum, seen) => sum + seen, 0);
    assert.match(await page.textContent('#in-view'), new RegExp(`^${count} cells `));
  }

  const path = process.env.VANTREL_SCREENSHOT ?? join(tmpdir(), 'vantrel-demo.png');
  await page.screenshot({ path, fullPage: true });
  const png = await readFile(path);
  assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], 'a PNG');
  assert.ok(png.readUInt32BE(16) > 0 && png.readUInt32BE(20) > 0, 'of some width and height');

});

pageTest('the fog of war shows what the wandering units see and have seen', async (page) => {
  await page.click('label[for=show-fog]');
  await page.fill('#radius', '8');
  await page.selectOption('#walls', 'facing');
  await page.setChecked('#symmetric', true);
  const options = { walls: 'facing', symmetric: true };

  // Ten frames on, and ten more.
  const later = async (frame) => {
    await page.waitForFunction((after) => window.vantrelDemo.shown().frame >= after + 10, frame);
    return readFrame(page);
  };
  await nextFrames(page);
  const first = await later((await readFrame(page)).shown.frame);
  const { shown, colours } = await later(first.shown.frame);

  assert.deepEqual({ show: shown.show, radius: shown.radius, options: shown.options },
    { show: 'fog', radius: 8, options }, 'the fog of war drawn is of the options chosen');
  assert.ok(shown.units.length > 0);
  assert.notDeepEqual(shown.units, first.shown.units, 'the units wander');
  const grid = gridOf(shown);
  const fov = new FieldOfView(8);
  const fog = new FogOfWar(grid);
  fog.update(fov, Int32Array.from(shown.units), options);
  assert.deepEqual(shown.visible, Array.from(fog.visible()), 'visible: the units\' views');
  fog.free();
  fov.free();
  grid.free();
  shown.explored.forEach((known, k) => {
    assert.ok(known >= shown.visible[k] && known >= first.shown.explored[k],
      `cell ${k}: what is visible, or was explored, is explored`);
  });

  assertColoursByKind(colours, (k) => `${shown.cells[k] ? 'wall' : 'floor'} ` +
    `${shown.visible[k] ? 'visible' : shown.explored[k] ? 'explored' : 'unseen'}`);

});

pageTest('a change of show ends a drag, and the units asked for are placed once the map has room', async (page) => {
  const start = (await readFrame(page)).shown;
  const { width, height } = start;
  const box = await page.locator('#map').boundingBox();
  const at = (x, y) => [box.x + (x + 0.5) * box.width / width, box.y + (y + 0.5) * box.height / height];

  // The selected viewer dragged two cells, F pressed and the pointer moved
  // on: the viewer stays where it was when the show changed.
  await page.click('label[for=tool-viewers]');
  const { x, y } = start.viewers[start.selected];
  await page.mouse.move(...at(x, y));
  await page.mouse.down();
  await page.mouse.move(...at(x + 2, y), { steps: 2 });
  await nextFrames(page);
  await page.keyboard.press('f');
  await page.mouse.move(...at(x + 9, y + 3), { steps: 3 });
  await page.mouse.up();
  await page.keyboard.press('f');
  await nextFrames(page);
  let { shown } = await readFrame(page);
  assert.equal(shown.show, 'viewers');
  assert.deepEqual(shown.viewers[shown.selected], { x: x + 2, y }, 'the drag ended as the show changed');

  // Every cell a wall, row by row: the units already out stay, and no more
  // can be placed.
  await page.keyboard.press('f');
  await page.click('#clear-map');
  for (let row = 0; row < height; ++row) {
    await page.mouse.move(...at(0, row));
    await page.mouse.down();
    await page.mouse.move(...at(width - 1, row));
    await page.mouse.up();
  }
  await page.fill('#units', '1');
  await nextFrames(page);
  ({ shown } = await readFrame(page));
  assert.ok(shown.cells.every((cell) => cell === 1), 'every cell is a wall');
  assert.equal(shown.units.length, 2);
  assert.match(await page.textContent('#in-view'), /^1 unit sees \d+ cells?;/);
  assert.ok(await page.isHidden('#units-unplaced'));

  await page.fill('#units', '900');
  await nextFrames(page);
  ({ shown } = await readFrame(page));
  assert.equal(shown.units.length, 2, 'no clear cell for more units');
  assert.match(await page.textContent('#units-unplaced'), /^Only 1 placed/);

  // A cell erased takes them all; the sample map places anew those it walls in.
  await page.mouse.click(...at(3, 3), { button: 'right' });
  await nextFrames(page);
  ({ shown } = await readFrame(page));
  assert.equal(shown.units.length, 2 * 900);
  assert.ok(await page.isHidden('#units-unplaced'));
  await page.click('#sample-map');
  await nextFrames(page);
  ({ shown } = await readFrame(page));
  assert.equal(shown.units.length, 2 * 900);
  for (let i = 0; i < shown.units.length; i += 2) {
    assert.equal(shown.cells[shown.units[i + 1] * width + shown.units[i]], 0,
      `unit ${i / 2} at (${shown.units[i]}, ${shown.units[i + 1]}) stands on a clear cell`);
  }
  assert.equal(await page.inputValue('#units'), '900');
  assert.match(await page.textContent('#in-view'), /^900 units see /);

});
