// The module's memory as a game meets its limits: objects left to the
// garbage collector, and a memory full to its last byte. In a file of its
// own, as the module's memory, once grown, stays so for the process.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import * as vantrel from '../vantrel.mjs';

test('memory that the garbage collector finds unfreed is freed', async (t) => {
  if (typeof globalThis.gc !== 'function') {
    t.skip('needs node --expose-gc');
    return;
  }
  const heapSize = () => vantrel.memoryBytes();
  // Grids of a megabyte each, dropped unfreed: without the finalizer the
  // module's memory would grow by the hundreds of megabytes.
  for (let round = 0; round < 300; ++round) new vantrel.Grid(1024, 1024).set(0, 0);
  for (let i = 0; i < 10; ++i) {
    globalThis.gc();
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  const before = heapSize();
  for (let round = 0; round < 300; ++round) new vantrel.Grid(1024, 1024).set(0, 0);
  for (let i = 0; i < 10; ++i) {
    globalThis.gc();
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  assert.ok(heapSize() <= before + 64 * 1024 * 1024, `${before} then ${heapSize()}`);
});

test('a memory full to its last byte is out of memory, as any other, and no abort', () => {
  const fill = () => {
    const grids = [];
    for (let size = 2 ** 28; size >= 1; size /= 2) {
      for (;;) {
        try {
          grids.push(new vantrel.Grid(size, 1));
        } catch {
          break;
        }
      }
    }
    return grids;
  };
  for (let round = 0; round < 2; ++round) {
    const grids = fill();
    for (const make of [() => new vantrel.Table(5), () => new vantrel.FieldOfView(7),
      () => new vantrel.Sight(4).fieldOfView(3)]) {
      assert.throws(make, (error) => error instanceof vantrel.VantrelError &&
        error.code === 'out-of-memory', `round ${round}: ${make}`);
    }
    for (const grid of grids) grid.free();
    assert.equal(new vantrel.FieldOfView(7).radius, 7);
  }
});
