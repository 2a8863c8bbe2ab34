// Tables from the library and from a table file's bytes, and what every
// call does with input it cannot take: an exception that says what is
// wrong, and nothing written.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import * as vantrel from '../vantrel.mjs';

// A table file of the tables of `radii`, written as the vantrel tool
// writes one (CR LF line ends, a tab before each entry).
function tableFile(radii) {
  const text = [`[TABLEINFO]\r\n{\r\nnumtables=${radii.length};\r\n}\r\n`];
  for (const radius of radii) {
    const table = new vantrel.Table(radius);
    text.push(`\r\n[Table${radius}]\r\n{\r\n\tnumlines=${table.lineCount};\r\n`);
    for (let i = 0; i < table.lineCount; ++i) {
      const line = table.line(i);
      text.push(`\tline${i + 1}=${line.length / 2},${Array.from(line).join(',')};\r\n`);
    }
    text.push('}\r\n');
    table.free();
  }
  return new TextEncoder().encode(text.join(''));
}

test('a table file read from its bytes holds the tables the library makes', () => {
  const bytes = tableFile([1, 2, 3, 12]);
  const file = new vantrel.TableFile(bytes.buffer);
  assert.deepEqual(file.radii, [1, 2, 3, 12]);
  file.radii.push(4);
  assert.equal(file.has(12), true);
  assert.equal(file.has(4), false);
  const read = file.read(12);
  const made = new vantrel.Table(12);
  assert.equal(read.lineCount, made.lineCount);
  for (let i = 0; i < made.lineCount; ++i) assert.deepEqual(read.line(i), made.line(i));

  // A field of view and a Sight from the file's tables.
  const grid = new vantrel.Grid(9, 9);
  const fromFile = new vantrel.FieldOfView(read);
  const sight = new vantrel.Sight(file);
  assert.deepEqual(fromFile.compute(grid, 4, 4), new vantrel.FieldOfView(12).compute(grid, 4, 4));
  assert.deepEqual(sight.compute(grid, 4, 4, 3), new vantrel.FieldOfView(3).compute(grid, 4, 4));
  assert.equal(sight.has(4), false);
  file.free();
  assert.equal(read.lineCount, made.lineCount, 'a table outlives its file');
});

test('damaged table files are refused with the file\'s fault', () => {
  const good = tableFile([2, 5]);
  const cut = good.slice(0, good.length - 40);
  const badPoint = new TextDecoder().decode(good).replace('line1=2,1,1,1,2;', 'line1=2,1,1,3,2;');
  const cases = [
    [new Uint8Array(0), 'new TableFile'],
    [new TextEncoder().encode('not a table file'), 'new TableFile'],
    [cut, 'read 5'],
    [new TextEncoder().encode(badPoint), 'read 2'],
  ];
  for (const [bytes, where] of cases) {
    assert.throws(() => {
      const file = new vantrel.TableFile(bytes);
      file.read(Number(where.split(' ')[1]));
    }, (error) => {
      assert.ok(error instanceof vantrel.VantrelError, where);
      assert.equal(error.code, 'table-file', where);
      assert.match(error.message, /^(new TableFile|TableFile\.read): table file/, where);
      return true;
    });
  }
  assert.throws(() => new vantrel.TableFile(good).read(3), /has no Table 3/);
  assert.throws(() => new vantrel.TableFile('text'), TypeError);
});

test('bad input is an exception that names the call, and writes nothing', () => {
  const grid = new vantrel.Grid(10, 6);
  grid.set(5, 5);
  const fov = new vantrel.FieldOfView(4);
  const fog = new vantrel.FogOfWar(grid);
  const out = new Uint8Array(60).fill(9);
  const cases = [
    [() => fov.compute(grid, 10, 0), RangeError,
      /^FieldOfView\.compute: the viewer \(10, 0\) is off the 10 x 6 map$/],
    [() => fov.compute(grid, -1, 0), RangeError, /viewer \(-1, 0\)/],
    [() => fov.list(grid, 0, 6), RangeError, /^FieldOfView\.list: the viewer \(0, 6\)/],
    [() => fov.mark(grid, 0, 0, new vantrel.View(new vantrel.Grid(6, 10))), RangeError,
      /^FieldOfView\.mark: the view is of a 6 x 10 map, the grid 10 x 6/],
    [() => fov.mark(grid, 0, 0, out), TypeError, /view must be a View/],
    [() => fov.sees(grid, 0, 0, 10, 0), RangeError, /the target \(10, 0\) is off/],
    [() => fov.compute(grid, 1.5, 0), TypeError, /x must be a 32-bit integer, not 1.5/],
    [() => fov.compute(grid, '1', 0), TypeError, /x must be a 32-bit integer/],
    [() => fov.compute(grid, 2 ** 31, 0), TypeError, /32-bit integer/],
    [() => fov.compute(grid, 0, 0, {}, new Uint8Array(59)), TypeError, /60 bytes/],
    [() => fov.compute(grid, 0, 0, { walls: 'lit' }), TypeError, /'seen', 'unseen' or 'facing'/],
    [() => fov.compute(grid, 0, 0, { symmetric: 1 }), TypeError, /true or false/],
    [() => fov.compute(grid, 0, 0, { cone: { direction: 0, width: 0 } }, out), RangeError,
      /cone's width must be above 0 and at most 360 degrees, and its direction finite, not 0 and 0/],
    [() => fov.compute(grid, 0, 0, { cone: { direction: NaN, width: 90 } }), RangeError,
      /not 90 and NaN/],
    [() => fov.sees(grid, 0, 0, 1, 1, { cone: { direction: 0, width: 360.5 } }), RangeError, /360/],
    [() => fov.list(grid, 0, 0, { cone: 90 }), TypeError, /cone must be/],
    [() => fov.list(grid, 0, 0, { symetric: true }), TypeError, /'symetric' is not an option/],
    [() => fov.list(grid, 0, 0, []), TypeError, /options must be an object/],
    [() => fog.update(fov, { length: -2 }), TypeError, /pairs/],
    [() => fov.compute({ width: 10, height: 6 }, 0, 0), TypeError, /must be a Grid/],
    [() => fog.update(fov, [1, 1, 10, 1], {}), RangeError, /viewer 1 at \(10, 1\) is off the 10 x 6 map/],
    [() => fog.update(fov, [1, 1, 2], {}), TypeError, /pairs/],
    [() => fog.update(fov, [1, 1.5], {}), TypeError, /viewer 0 at \(1, 1.5\) is not at integers/],
    [() => fog.update(fov, [1, 1], { cone: { direction: 0, width: 90 } }), TypeError, /no cone/],
    [() => new vantrel.Grid(0, 5), RangeError, /at least 1/],
    [() => new vantrel.Grid(70000, 70000), RangeError, /too large/],
    [() => grid.set(10, 0), RangeError, /\(10, 0\) is off the 10 x 6 map/],
    [() => grid.setRow(0, new Uint8Array(9)), RangeError, /10 cells, not 9/],
    [() => grid.setAll([1, 2]), TypeError, /Uint8Array/],
    [() => grid.set(0, 0, 'false'), TypeError, /opaque must be true or false/],
    [() => { grid.width = 20; }, TypeError, /width/],
    [() => new vantrel.Table(0), vantrel.VantrelError, /^new Table: the radius must be from 1 to 46340, not 0/],
    [() => new vantrel.FieldOfView(46341), vantrel.VantrelError, /^new FieldOfView: the radius/],
    [() => new vantrel.Sight(0), vantrel.VantrelError, /^new Sight: /],
    [() => new vantrel.Sight(3).list(grid, 0, 0, 4), vantrel.VantrelError, /^Sight\.list: .*radius/],
    [() => new vantrel.Sight(3).list(grid, 10, 0, 3), RangeError, /^Sight\.list: the viewer \(10, 0\)/],
    [() => new vantrel.Sight(3).sees(grid, 0, 0, 0, 0, 3, { wall: 'x' }), TypeError,
      /^Sight\.sees: 'wall' is not an option/],
    [() => new vantrel.FOV(() => true, { topology: 4 }), RangeError, /topology 8 only/],
    [() => new vantrel.FOV(() => true).compute90(0, 0, 3, 8, () => {}), RangeError, /ROT.DIRS/],
    [() => new vantrel.FOV(() => true).compute(2 ** 31 - 2, 0, 3, () => {}), RangeError,
      /past 32-bit coordinates/],
  ];
  for (const [call, type, message] of cases) {
    assert.throws(call, (error) => {
      assert.ok(error instanceof type, `${call}: ${error}`);
      assert.match(error.message, message, String(call));
      return true;
    });
  }
  assert.deepEqual(out, new Uint8Array(60).fill(9));
  assert.equal(grid.width, 10);
  assert.equal(fog.visible().some((b) => b !== 0), false, 'a refused update writes nothing');
  assert.equal(fog.explored().some((b) => b !== 0), false);
  assert.deepEqual(fov.list(grid, 0, 0).slice(0, 2), Int32Array.of(0, 0), 'usable after');
});

test('a freed object throws on use, and freeing twice is harmless', () => {
  const grid = new vantrel.Grid(5, 5);
  const fov = new vantrel.FieldOfView(2);
  const sight = new vantrel.Sight(3);
  const kept = sight.fieldOfView(2);
  const table = new vantrel.Table(2);
  const fog = new vantrel.FogOfWar(grid);
  const rot = new vantrel.FOV(() => true);
  const view = new vantrel.View(grid);
  kept.free();  // belongs to the sight: nothing happens
  assert.equal(kept.compute(grid, 2, 2).length, 25);
  for (const object of [grid, fov, sight, table, fog, rot, view]) {
    object.free();
    object.free();
  }
  const cases = [
    [() => fov.compute(new vantrel.Grid(5, 5), 2, 2), /FieldOfView\.compute: this FieldOfView was freed/],
    [() => new vantrel.FieldOfView(2).compute(grid, 2, 2), /this Grid was freed/],
    [() => kept.list(new vantrel.Grid(5, 5), 2, 2), /this Sight was freed/],
    [() => sight.fieldOfView(1), /this Sight was freed/],
    [() => table.line(0), /this Table was freed/],
    [() => new vantrel.FieldOfView(table), /this Table was freed/],
    [() => fog.update(new vantrel.FieldOfView(2), [1, 1]), /this FogOfWar was freed/],
    [() => new vantrel.FogOfWar(new vantrel.Grid(3, 3)).update(fov, [1, 1]), /FieldOfView was freed/],
    [() => rot.compute(0, 0, 3, () => {}), /this FOV was freed/],
    [() => grid.get(0, 0), /this Grid was freed/],
    [() => fog.isVisible(0, 0), /this FogOfWar was freed/],
    [() => view.bytes(), /this View was freed/],
    [() => new vantrel.FieldOfView(2).mark(new vantrel.Grid(5, 5), 2, 2, view), /this View was freed/],
  ];
  for (const [call, message] of cases) assert.throws(call, message);

  // Code of the caller's run while the arguments are read (a getter) finds
  // every object checked after it.
  const doomed = new vantrel.Grid(5, 5);
  const options = { get walls() { doomed.free(); return 'seen'; } };
  assert.throws(() => new vantrel.FieldOfView(2).list(doomed, 2, 2, options), /this Grid was freed/);
  const open = new vantrel.Grid(30, 30);
  const fog2 = new vantrel.FogOfWar(open);
  const growing = { length: 2, get 0() { new vantrel.Grid(4096, 4096); return 20; }, 1: 20 };
  fog2.update(new vantrel.FieldOfView(2), growing);
  assert.equal(fog2.isVisible(20, 20), true, 'the viewer read while the memory grew');
});

test('a list larger than the memory is refused, and the module goes on', () => {
  // A hand-made table of one long line: its list would need 18003^2 cells.
  const radius = 9000;
  const points = Array.from({ length: radius }, (_, i) => `0,${i + 1}`).join(',');
  const text = `[TABLEINFO]\r\n{\r\nnumtables=1;\r\n}\r\n\r\n[Table${radius}]\r\n{\r\n` +
    `\tnumlines=1;\r\n\tline1=${radius},${points};\r\n}\r\n`;
  const fov = new vantrel.FieldOfView(new vantrel.TableFile(new TextEncoder().encode(text)).read(radius));
  const grid = new vantrel.Grid(5, 5);
  assert.throws(() => fov.list(grid, 2, 2), (error) => error.code === 'out-of-memory' &&
    /^FieldOfView\.list: out of memory/.test(error.message));
  assert.deepEqual(fov.compute(grid, 2, 2), new vantrel.FieldOfView(4).compute(grid, 2, 2, { walls: 'seen' })
    .map((b, i) => (i % 5 === 2 || Math.floor(i / 5) === 2 ? b : 0)));
  assert.equal(new vantrel.FieldOfView(3).list(grid, 2, 2).length, 2 * 25);
});

test('rot.js\'s FOV freed from within its call ends the call first; lightPasses may throw often', () => {
  const calls = [];
  const fov = new vantrel.FOV((x, y) => {
    if (x === 1 && y === 0) fov.free();
    return true;
  });
  fov.compute(0, 0, 4, (x, y) => calls.push(`${x},${y}`));
  assert.equal(new Set(calls).size, calls.length);
  assert.ok(calls.length > 9);
  assert.throws(() => fov.compute(0, 0, 4, () => {}), /this FOV was freed/);

  // A throw through the WebAssembly (a cell that the lines reach, past the
  // few read before it runs) must give its stack back each time.
  const failing = new vantrel.FOV((x) => {
    if (x === 3) throw new Error('no');
    return true;
  });
  for (let i = 0; i < 70000; ++i) {
    try {
      failing.compute(0, 0, 3, () => {});
    } catch {
      // expected
    }
  }
  failing.free();
  assert.equal(new vantrel.FieldOfView(2).list(new vantrel.Grid(5, 5), 2, 2).length / 2, 21);
  let r7 = 0;
  let r75 = 0;
  const open = new vantrel.FOV(() => true);
  open.compute(0, 0, 7, () => { ++r7; });
  open.compute(0, 0, 7.5, () => { ++r75; });
  assert.equal(r75, r7);
});
