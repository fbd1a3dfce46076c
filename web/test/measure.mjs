// Load time and frame time of report.html in headless Chromium, for a large imported case:
//   KAVRO_BUILD_DIR=../build node test/measure.mjs [SPACING_MM] [POINTS] [RUNS]
// makes the CARTO-style case of tests/interop/vtk/carto_fixture.py with that vertex spacing
// (0.39 mm gives about 50,000 vertices), analyses and exports it, then opens the report RUNS
// times (default 5) and prints the median time from the start of the navigation to the first
// drawn frame, and the mean time of a frame while the view turns by 360 degrees in 120 frames.
import fs from 'node:fs';
import { importedCase, launch, open, removeTempFolders } from './support.mjs';

const spacing = Number(process.argv[2] || 0.39);
const points = Number(process.argv[3] || 3000);
const runs = Number(process.argv[4] || 5);
const { report } = importedCase(spacing, points);
const size = (fs.statSync(report).size / 1e6).toFixed(1);
const browser = await launch();
const loads = [];
const frames = [];
let scene;
for (let k = 0; k < runs; k++) {
  const opened = await open(browser, report);
  if (opened.errors.length) throw new Error(opened.errors.join('\n'));
  loads.push(opened.loadMs);
  scene = await opened.page.evaluate(() => window.kavro.scene());
  frames.push(await opened.page.evaluate(() => window.kavro.rotate(360, 120)));
  await opened.page.close();
}
await browser.close();
removeTempFolders();
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
console.log(`report.html: ${size} MB, ` +
  `${scene.vertices} vertices, ${scene.triangles} triangles, ` +
  `${scene.markers.length} ranked sources`);
console.log(`load to first frame: median ${median(loads)} ms of ${runs} (${loads.join(', ')})`);
console.log(`frame while turning: median ${median(frames).toFixed(1)} ms ` +
  `(${frames.map((f) => f.toFixed(1)).join(', ')})`);
