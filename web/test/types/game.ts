// A game's use of the package as TypeScript sees it: checked by tsc --strict
// against vantrel.d.ts (tests/web_check.sh), never run.
import * as vantrel from 'vantrel';

const grid: vantrel.Grid = new vantrel.Grid(40, 30);
grid.setRow(3, new Uint8Array(40).fill(1));
const fov = new vantrel.FieldOfView(8);
const options: vantrel.ViewOptions = { walls: 'facing', symmetric: true, cone: { direction: 90, width: 120 } };
const cells: Int32Array = fov.list(grid, 5, 5, options);
const view: Uint8Array = fov.compute(grid, 5, 5, { walls: 'unseen' }, new Uint8Array(40 * 30));
const seen: boolean = fov.sees(grid, 5, 5, 9, 9);
const marked = new vantrel.View(grid);
fov.mark(grid, 5, 5, marked, { walls: 'facing' });
const bytes: Uint8Array = marked.bytes();
marked.clear();
const sight = new vantrel.Sight(20);
const near: Int32Array = sight.list(grid, 5, 5, 3);
const fog = new vantrel.FogOfWar(grid);
fog.update(sight.fieldOfView(6), [5, 5, 20, 20], { walls: 'facing' });
const rot = new vantrel.FOV((x: number, y: number) => x * y !== 4, { topology: 8 });
rot.compute90(0, 0, 10, 2, (x, y, r, visibility) => console.log(x, y, r, visibility));
const table = new vantrel.TableFile(new Uint8Array(0)).read(3);
try {
  new vantrel.Table(0);
} catch (error) {
  if (error instanceof vantrel.VantrelError && error.code === 'invalid-argument') {
    console.log(error.message, cells.length, view.length, seen, near.length, table.lineCount,
      bytes.length);
  }
}
console.log(vantrel.version, vantrel.memoryBytes());
for (const object of [grid, fov, sight, fog, rot, table, marked]) object.free();
