// report.html in a real browser: headless Chromium opens the reports of bundled examples and of
// an imported case with triangles; the page's own count of its scene must equal what the result
// files hold, it must have no console error and request nothing but itself, and a screenshot
// must show the surface's colours (early, middle and late activation) and the loops' colour.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { PNG } from 'pngjs';
import {
  engineCounts, example, importedCase, launch, open, removeTempFolders, resultLines,
} from './support.mjs';

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
  removeTempFolders();
});

// How many pixels of a PNG screenshot have each kind of colour, as fractions of all pixels.
function colourShares(png) {
  const image = PNG.sync.read(png);
  const shares = { early: 0, middle: 0, late: 0, loop: 0 };
  const pixels = image.width * image.height;
  for (let k = 0; k < pixels; k++) {
    const r = image.data[4 * k] / 255;
    const g = image.data[4 * k + 1] / 255;
    const b = image.data[4 * k + 2] / 255;
    const high = Math.max(r, g, b);
    const low = Math.min(r, g, b);
    if (high < 0.25 || high - low < 0.45 * high) continue; // dark, grey or white
    let hue;
    if (high === r) hue = (60 * (g - b)) / (high - low);
    else if (high === g) hue = 120 + (60 * (b - r)) / (high - low);
    else hue = 240 + (60 * (r - g)) / (high - low);
    hue = (hue + 360) % 360;
    if (hue < 25) shares.early++;
    else if (hue >= 80 && hue < 200) shares.middle++;
    else if (hue >= 215 && hue < 285) shares.late++;
    else if (hue >= 290 && hue < 320 && r > 0.75 && b > 0.75 && g < 0.35) shares.loop++;
  }
  for (const key of Object.keys(shares)) shares[key] /= pixels;
  return shares;
}

// A screenshot of the 3-D view; also kept under KAVRO_SHOTS/NAME.png when that folder is given.
async function viewShot(page, name) {
  const png = await page.locator('.view canvas').screenshot();
  if (process.env.KAVRO_SHOTS) {
    await page.screenshot({ path: path.join(process.env.KAVRO_SHOTS, `${name}.png`) });
  }
  return png;
}

function assertCleanPage(opened, report) {
  assert.deepEqual(opened.errors, [], 'console errors');
  // Self-contained: the page asks for nothing but itself (and data it makes).
  const foreign = opened.requests.filter((url) => url !== `file://${report}` &&
    !url.startsWith('data:') && !url.startsWith('blob:'));
  assert.deepEqual(foreign, [], 'requests beyond the page');
}

function assertSurfaceColours(shares, loops) {
  // The map fills much of the view, and each end of the colour scale and its middle show.
  const map = shares.early + shares.middle + shares.late;
  assert.ok(map > 0.05, `activation colours on ${(100 * map).toFixed(1)} % of the view`);
  for (const kind of ['early', 'middle', 'late']) {
    assert.ok(shares[kind] > 0.001,
      `${kind} activation colour on ${(100 * shares[kind]).toFixed(2)} % of the view`);
  }
  if (loops > 0) assert.ok(shares.loop > 0.002, `loop colour on ${(100 * shares.loop).toFixed(3)} %`);
  else assert.ok(shares.loop < 0.0005, `loop colour without a loop: ${shares.loop}`);
}

describe('report.html in Chromium', () => {
  test('single map (examples/reentry): its mesh points, the loop and the focal points', async () => {
    const { root, report } = example('reentry');
    const opened = await open(browser, report);
    assertCleanPage(opened, report);
    const scene = await opened.page.evaluate(() => window.kavro.scene());
    const mesh = fs.readdirSync(path.join(root, 'input')).find((n) => n.startsWith('LAT_mesh_p'));
    const expected = engineCounts(root, 0);
    assert.equal(scene.vertices, resultLines(root, `../input/${mesh}`).length);
    assert.equal(scene.surface, 'points');
    assert.equal(scene.loops, expected.loops);
    assert.equal(scene.loopCentres, expected.loops);
    assert.equal(scene.focalMarkers, expected.focalMarkers);
    assert.ok(expected.loops >= 1, 'the example has its reentry');
    assert.match(scene.headline, new RegExp(`^${expected.loops} reentrant circuits? \\(cycle 220 ms\\)`));
    // Arrows are off under a loop until asked for; the measured points are there to show.
    assert.equal(scene.arrows, 0);
    const measured = resultLines(root, '../input/map.txt').length;
    assert.ok(scene.measuredPoints > 0 && scene.measuredPoints <= measured);
    await opened.page.evaluate(() => window.kavro.setArrows(true));
    const withArrows = await opened.page.evaluate(() => window.kavro.scene());
    assert.ok(withArrows.arrows > 20 && withArrows.arrows < scene.vertices / 10,
      `${withArrows.arrows} arrows for ${scene.vertices} vertices`);
    await opened.page.evaluate(() => window.kavro.setArrows(false));
    assertSurfaceColours(colourShares(await viewShot(opened.page, 'reentry')), expected.loops);
    await opened.page.close();
  });

  test('time series (examples/series-reentry): every window as the slider moves', async () => {
    const { root, report } = example('series-reentry');
    const opened = await open(browser, report);
    assertCleanPage(opened, report);
    const times = fs.readdirSync(path.join(root, 'output'))
      .map((n) => n.match(/^result_loops_t(-?\d+)\.csv$/)).filter(Boolean)
      .map((m) => Number(m[1])).sort((a, b) => a - b);
    assert.ok(times.length > 5, `${times.length} windows`);
    for (const index of [0, Math.floor(times.length / 2), times.length - 1]) {
      const scene = await opened.page.evaluate((k) => {
        window.kavro.setTime(k);
        return window.kavro.scene();
      }, index);
      assert.equal(scene.time, times[index]);
      const expected = engineCounts(root, times[index]);
      assert.equal(scene.loops, expected.loops, `loops at t = ${times[index]}`);
      assert.equal(scene.focalMarkers, expected.focalMarkers, `focal points at t = ${times[index]}`);
    }
    await opened.page.evaluate(() => window.kavro.setTime(0));
    assertSurfaceColours(colourShares(await viewShot(opened.page, 'series-reentry')),
      engineCounts(root, times[0]).loops);
    const slider = await opened.page.locator('input[type=range]').isVisible();
    assert.ok(slider, 'the window slider is shown');
    await opened.page.close();
  });

  test('imported case: the triangles make a surface', async () => {
    const { root, report } = importedCase();
    const opened = await open(browser, report);
    assertCleanPage(opened, report);
    const scene = await opened.page.evaluate(() => window.kavro.scene());
    assert.equal(scene.surface, 'triangles');
    assert.equal(scene.triangles, resultLines(root, '../input/mesh_triangles.txt').length);
    const expected = engineCounts(root, 0);
    assert.equal(scene.loops, expected.loops);
    assert.equal(scene.focalMarkers, expected.focalMarkers);
    assertSurfaceColours(colourShares(await viewShot(opened.page, 'imported')), expected.loops);
    await opened.page.close();
  });
});
