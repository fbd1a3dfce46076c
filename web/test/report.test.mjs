// report.html in a real browser: headless Chromium opens the reports of bundled examples, of an
// imported case with triangles and of a folder of an earlier version. The page must show the
// answer of output/summary.json (its title, rank 1 drawn where the summary puts it, every ranked
// source marked), colour the surface by the times that were ranked, keep the searches' other
// findings as layers that are off until asked for, and draw an opaque surface; it must have no
// console error and request nothing but itself.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { PNG } from 'pngjs';
import {
  engineCounts, example, exportAgain, importedCase, launch, open, removeTempFolders, resultLines,
} from './support.mjs';

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
  removeTempFolders();
});

function summaryOf(root) {
  return JSON.parse(fs.readFileSync(path.join(root, 'output', 'summary.json'), 'utf8'));
}

function hueOf(r, g, b) {
  const high = Math.max(r, g, b);
  const low = Math.min(r, g, b);
  if (high - low === 0) return null;
  let hue;
  if (high === r) hue = (60 * (g - b)) / (high - low);
  else if (high === g) hue = 120 + (60 * (b - r)) / (high - low);
  else hue = 240 + (60 * (r - g)) / (high - low);
  return (hue + 360) % 360;
}

// How many pixels of a PNG screenshot have each kind of colour, as fractions of all pixels.
function colourShares(image) {
  const shares = { early: 0, middle: 0, late: 0, loop: 0 };
  const pixels = image.width * image.height;
  for (let k = 0; k < pixels; k++) {
    const r = image.data[4 * k] / 255;
    const g = image.data[4 * k + 1] / 255;
    const b = image.data[4 * k + 2] / 255;
    const high = Math.max(r, g, b);
    if (high < 0.25 || high - Math.min(r, g, b) < 0.45 * high) continue; // dark, grey or white
    const hue = hueOf(r, g, b);
    if (hue < 25) shares.early++;
    else if (hue >= 80 && hue < 200) shares.middle++;
    else if (hue >= 215 && hue < 285) shares.late++;
    else if (hue >= 290 && hue < 320 && r > 0.75 && b > 0.75 && g < 0.35) shares.loop++;
  }
  for (const key of Object.keys(shares)) shares[key] /= pixels;
  return shares;
}

// A screenshot of the 3-D view, decoded; also kept under KAVRO_SHOTS/NAME.png when that folder
// is given.
async function viewShot(page, name) {
  const png = await page.locator('.view canvas').screenshot();
  if (process.env.KAVRO_SHOTS) {
    await page.screenshot({ path: path.join(process.env.KAVRO_SHOTS, `${name}.png`) });
  }
  return PNG.sync.read(png);
}

function assertCleanPage(opened, report) {
  assert.deepEqual(opened.errors, [], 'console errors');
  // Self-contained: the page asks for nothing but itself (and data it makes).
  const foreign = opened.requests.filter((url) => url !== `file://${report}` &&
    !url.startsWith('data:') && !url.startsWith('blob:'));
  assert.deepEqual(foreign, [], 'requests beyond the page');
}

// The map fills much of the view; where the view holds a whole cycle, each end of the colour
// scale and its middle show. The circuit's colour shows where a rank-1 path is drawn, else none.
function assertSurfaceColours(image, { wholeCycle, path }) {
  const shares = colourShares(image);
  const map = shares.early + shares.middle + shares.late;
  assert.ok(map > 0.05, `activation colours on ${(100 * map).toFixed(1)} % of the view`);
  for (const kind of wholeCycle ? ['early', 'middle', 'late'] : []) {
    assert.ok(shares[kind] > 0.001,
      `${kind} activation colour on ${(100 * shares[kind]).toFixed(2)} % of the view`);
  }
  if (path) assert.ok(shares.loop > 0.002, `path colour on ${(100 * shares.loop).toFixed(3)} %`);
  else assert.ok(shares.loop < 0.0005, `path colour without a path: ${shares.loop}`);
}

// The answer is the title, and every ranked source of the summary has its marker.
function assertAnswer(scene, entry) {
  assert.equal(scene.headline, entry.answer);
  assert.ok(scene.title.startsWith(entry.answer), scene.title);
  assert.ok(scene.ranked);
  assert.deepEqual(scene.markers, entry.sources.map((s) => s.rank));
  const top = entry.sources[0];
  assert.equal(scene.rankOnePath, top.kind === 'circuit' && top.path.length >= 2);
}

// Rank 1 is drawn where the summary puts it: the pixels of the rank-1 marker's colour gather at
// the place where the page's camera projects the source, and nowhere else.
async function assertRankOneAt(page, image, top) {
  const at = await page.evaluate((p) => window.kavro.project(p), [top.x, top.y, top.z]);
  const [r, g, b] = (await page.evaluate(() => window.kavro.colours.rankOne)).match(/\w\w/g)
    .map((hex) => parseInt(hex, 16));
  let count = 0;
  let sx = 0;
  let sy = 0;
  let farthest = 0;
  for (let y = 0; y < image.height; y++) {
    for (let x = 0; x < image.width; x++) {
      const k = 4 * (y * image.width + x);
      if (Math.abs(image.data[k] - r) > 12 || Math.abs(image.data[k + 1] - g) > 12 ||
        Math.abs(image.data[k + 2] - b) > 12) continue;
      count++;
      sx += x;
      sy += y;
      farthest = Math.max(farthest, Math.hypot(x + 0.5 - at.x, y + 0.5 - at.y));
    }
  }
  assert.ok(count > 300, `${count} pixels of the rank-1 colour`);
  const off = Math.hypot(sx / count + 0.5 - at.x, sy / count + 0.5 - at.y);
  assert.ok(off < 3, `rank 1 drawn ${off.toFixed(1)} px from where the summary puts it`);
  assert.ok(farthest < 30, `rank-1 colour ${farthest.toFixed(0)} px away from its place`);
}

// Opaque and depth-correct: with every vertex painted by the side it faces (outward from the
// middle of the chamber: front green, back red), each pixel near a vertex that faces the eye
// squarely (cosine above 0.65, away from the rims of the openings) is front green: no back point
// and no background shows between the front's points.
async function assertOpaque(page, positions) {
  const count = positions.length / 3;
  const centre = [0, 1, 2].map((c) => {
    let sum = 0;
    for (let i = 0; i < count; i++) sum += positions[3 * i + c];
    return sum / count;
  });
  const { position: eye } = await page.evaluate(() => window.kavro.camera());
  const facing = [];
  const paint = [];
  for (let i = 0; i < count; i++) {
    const p = [0, 1, 2].map((c) => positions[3 * i + c]);
    const out = p.map((v, c) => v - centre[c]);
    const view = p.map((v, c) => eye[c] - v);
    const cos = out.reduce((s, v, c) => s + v * view[c], 0) /
      (Math.hypot(...out) * Math.hypot(...view));
    facing.push(cos);
    paint.push(cos > 0 ? [0, 1, 0] : [1, 0, 0]);
  }
  // The spacing of the points: the median distance to the nearest of a sample.
  const nearest = [];
  for (let i = 0; i < count; i += Math.ceil(count / 200)) {
    let best = Infinity;
    for (let j = 0; j < count; j++) {
      if (j === i) continue;
      best = Math.min(best, Math.hypot(positions[3 * i] - positions[3 * j],
        positions[3 * i + 1] - positions[3 * j + 1], positions[3 * i + 2] - positions[3 * j + 2]));
    }
    nearest.push(best);
  }
  nearest.sort((a, b) => a - b);
  const spacing = nearest[Math.floor(nearest.length / 2)];
  const squarely = [];
  for (let i = 0; i < count; i++) {
    if (facing[i] <= 0.65) continue;
    // A point one spacing away across the line of sight: how wide the spacing is on screen.
    const p = [0, 1, 2].map((c) => positions[3 * i + c]);
    const view = p.map((v, c) => eye[c] - v);
    const up = Math.abs(view[2]) < 0.9 * Math.hypot(...view) ? [0, 0, 1] : [0, 1, 0];
    const across = [view[1] * up[2] - view[2] * up[1], view[2] * up[0] - view[0] * up[2],
      view[0] * up[1] - view[1] * up[0]];
    const length = Math.hypot(...across);
    squarely.push(p, p.map((v, c) => v + (spacing * across[c]) / length));
  }
  const projected = await page.evaluate((points) => points.map((p) => window.kavro.project(p)),
    squarely);
  await page.evaluate((rgb) => window.kavro.paint(rgb), paint);
  const image = await viewShot(page, 'facing');
  await page.evaluate(() => window.kavro.paint(null));
  const tally = { front: 0, back: 0, background: 0, other: 0 };
  for (let k = 0; k < projected.length; k += 2) {
    const a = projected[k];
    const b = projected[k + 1];
    // Within 0.45 of the spacing round the vertex, in pixels.
    const reach = Math.max(1, 0.45 * Math.hypot(b.x - a.x, b.y - a.y));
    for (let dy = -reach; dy <= reach; dy++) {
      for (let dx = -reach; dx <= reach; dx++) {
        if (dx * dx + dy * dy > reach * reach) continue;
        const x = Math.floor(a.x + dx);
        const y = Math.floor(a.y + dy);
        if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
        const i = 4 * (y * image.width + x);
        const [r, g, bl] = [image.data[i], image.data[i + 1], image.data[i + 2]];
        if (r > 220 && g > 220 && bl > 220) tally.background++;
        else if (g > 40 && g > 2 * r && g > 2 * bl) tally.front++;
        else if (r > 40 && r > 2 * g && r > 2 * bl) tally.back++;
        else tally.other++;
      }
    }
  }
  assert.ok(tally.front > 2000, `front pixels checked: ${JSON.stringify(tally)}`);
  assert.equal(tally.back, 0, `back-facing points show through: ${JSON.stringify(tally)}`);
  assert.equal(tally.background, 0, `the background shows through: ${JSON.stringify(tally)}`);
  assert.equal(tally.other, 0, `pixels of neither side: ${JSON.stringify(tally)}`);
}

async function meshPositions(page) {
  return page.evaluate(() => JSON.parse(document.getElementById('kavro-data').textContent)
    .mesh.positions);
}

// The range of the activation times of a fields file or a display mesh file, rounded as the
// colour bar shows it.
function latRange(lines, column) {
  const values = lines.map((line) => Number(line[column])).filter(Number.isFinite);
  return [Math.min(...values), Math.max(...values)];
}

describe('report.html in Chromium', () => {
  test('single map (examples/reentry): the answer, the circuit and the layers', async () => {
    const { root, report } = example('reentry');
    const summary = summaryOf(root);
    const opened = await open(browser, report);
    assertCleanPage(opened, report);
    const page = opened.page;
    const scene = await page.evaluate(() => window.kavro.scene());
    const mesh = fs.readdirSync(path.join(root, 'input')).find((n) => n.startsWith('LAT_mesh_p'));
    assert.equal(scene.vertices, resultLines(root, `../input/${mesh}`).length);
    assert.equal(scene.surface, 'discs');
    assertAnswer(scene, summary);
    assert.equal(summary.sources[0].kind, 'circuit', 'the example has its reentry');
    // Everything but the answer is off until asked for.
    assert.ok(Object.values(scene.layers).every((on) => !on), JSON.stringify(scene.layers));
    for (const key of ['loops', 'focalMarkers', 'rocKeys', 'arrows', 'measuredPoints']) {
      assert.equal(scene[key], 0, key);
    }
    // The surface's colours are the fields' times, and the bar says so.
    const fields = resultLines(root, 'fields_t0.csv').slice(1).map((l) => l.split(','));
    const [low, high] = latRange(fields, 4);
    assert.equal(scene.colourBar, 'Activation time (ms)');
    assert.equal(scene.barLow, `${Math.round(low)} (early)`);
    const image = await viewShot(page, 'reentry');
    assertSurfaceColours(image, { wholeCycle: true, path: true });
    await assertRankOneAt(page, image, summary.sources[0]);

    // Each layer turned on shows what the result files hold.
    const expected = engineCounts(root, 0);
    const layers = await page.evaluate(() => {
      for (const name of ['loops', 'focal', 'roc', 'arrows', 'points', 'display']) {
        window.kavro.setLayer(name, true);
      }
      return window.kavro.scene();
    });
    const topLoop = summary.sources[0].loop;
    assert.equal(layers.loops, expected.loops - (topLoop === null ? 0 : 1));
    assert.equal(layers.focalMarkers, expected.focalMarkers);
    assert.equal(layers.rocKeys, resultLines(root, `roc_t0_p${summary.input.points_kept}.txt`)
      .length);
    assert.ok(layers.arrows > 20 && layers.arrows < scene.vertices / 20,
      `${layers.arrows} arrows for ${scene.vertices} vertices`);
    assert.ok(layers.measuredPoints > 0);
    const display = resultLines(root, `LAT_mesh_p${summary.input.points_kept}.txt`)
      .map((l) => l.split(/\s+/));
    assert.equal(layers.colourBar, 'Activation time (ms, display mesh)');
    assert.equal(layers.barLow, `${Math.round(latRange(display, 5)[0])} (early)`);
    await page.close();
  });

  test('single map (examples/focal): rank 1 in view, on an opaque surface', async () => {
    const { root, report } = example('focal');
    const summary = summaryOf(root);
    const opened = await open(browser, report);
    assertCleanPage(opened, report);
    const page = opened.page;
    const scene = await page.evaluate(() => window.kavro.scene());
    assertAnswer(scene, summary);
    assert.equal(summary.sources[0].kind, 'focal');
    // Seen from the focus, the view holds its early half.
    const image = await viewShot(page, 'focal');
    assertSurfaceColours(image, { wholeCycle: false, path: false });
    await assertRankOneAt(page, image, summary.sources[0]);
    await assertOpaque(page, await meshPositions(page));
    await page.close();
  });

  test('time series (examples/series-reentry): each window\'s answer as the slider moves',
    async () => {
      // The fields stage ranks the sources of every window.
      const { root, report } = example('series-reentry', ['--fields', '1']);
      const summary = summaryOf(root);
      const opened = await open(browser, report);
      assertCleanPage(opened, report);
      const page = opened.page;
      const times = summary.times.map((entry) => entry.time);
      assert.ok(times.length > 5, `${times.length} windows`);
      assert.ok(await page.locator('input[type=range]').isVisible(), 'the window slider');
      for (const index of [0, Math.floor(times.length / 2), times.length - 1]) {
        const scene = await page.evaluate((k) => {
          window.kavro.setTime(k);
          return window.kavro.scene();
        }, index);
        assert.equal(scene.time, times[index]);
        assertAnswer(scene, summary.times[index]);
        assert.equal(scene.colourBar, 'Activation time (ms from the window start)');
        const focal = await page.evaluate(() => {
          window.kavro.setLayer('focal', true);
          const counted = window.kavro.scene().focalMarkers;
          window.kavro.setLayer('focal', false);
          return counted;
        });
        assert.equal(focal, engineCounts(root, times[index]).focalMarkers);
      }
      await page.evaluate(() => window.kavro.setTime(0));
      const image = await viewShot(page, 'series-reentry');
      assertSurfaceColours(image, { wholeCycle: true, path: true });
      await assertRankOneAt(page, image, summary.times[0].sources[0]);
      await page.close();
    });

  test('imported case: a surface of triangles on the mapping system\'s clock', async () => {
    const { root, report } = importedCase();
    const summary = summaryOf(root);
    const opened = await open(browser, report);
    assertCleanPage(opened, report);
    const scene = await opened.page.evaluate(() => window.kavro.scene());
    assert.equal(scene.surface, 'triangles');
    assert.equal(scene.triangles, resultLines(root, '../input/mesh_triangles.txt').length);
    assertAnswer(scene, summary);
    const offset = summary.input.lat_offset_ms;
    assert.ok(offset > 0, `the import moved the times by ${offset} ms`);
    assert.equal(scene.colourBar,
      `LAT (ms, mapping system; analysis + ${Math.round(offset * 10) / 10} ms)`);
    const fields = resultLines(root, 'fields_t0.csv').slice(1).map((l) => l.split(','));
    assert.equal(scene.barLow, `${Math.round(latRange(fields, 4)[0] - offset)} (early)`);
    assertSurfaceColours(await viewShot(opened.page, 'imported'), { wholeCycle: true, path: true });
    await opened.page.close();
  });

  test('a folder of an earlier version: the searches\' findings, not ranked', async () => {
    const { root } = example('reentry');
    for (const name of ['summary.json', 'run.json', 'sources_t0.csv']) {
      fs.rmSync(path.join(root, 'output', name));
    }
    const { report, said } = exportAgain(root);
    assert.match(said, /\[WARNING\] .*summary\.json is missing, as in a folder of an earlier/);
    const opened = await open(browser, report);
    assertCleanPage(opened, report);
    const scene = await opened.page.evaluate(() => window.kavro.scene());
    const expected = engineCounts(root, 0);
    assert.equal(scene.ranked, false);
    assert.deepEqual(scene.markers, []);
    // Without the run record the cycle length is not known.
    assert.match(scene.headline, new RegExp(`^${expected.loops} reentrant circuits?, `));
    assert.equal(scene.loops, expected.loops);
    assert.equal(scene.focalMarkers, expected.focalMarkers);
    const source = await opened.page.locator('.source').textContent();
    assert.match(source, /^Findings from the result files \(no summary\.json of this version/);
    await opened.page.close();
  });
});
