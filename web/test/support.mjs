// Shared by the browser test and the load measurement: cases made with the built programs, and
// report.html opened in headless Chromium (Debian's /usr/bin/chromium, or KAVRO_CHROMIUM).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

export function buildDir() {
  const build = process.env.KAVRO_BUILD_DIR;
  if (!build) throw new Error('KAVRO_BUILD_DIR names the build folder (ctest sets it)');
  for (const program of ['kavro-engine', 'kavro-export', 'kavro-import']) {
    if (!fs.existsSync(path.join(build, program))) throw new Error(`${build}/${program} is not built`);
  }
  return build;
}

const folders = [];
export function tempFolder(prefix) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  folders.push(folder);
  return folder;
}
// Removes every folder tempFolder made (set KAVRO_KEEP=1 to keep them).
export function removeTempFolders() {
  if (process.env.KAVRO_KEEP) return;
  for (const folder of folders.splice(0)) fs.rmSync(folder, { recursive: true, force: true });
}

function run(program, args) {
  return execFileSync(program, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

// Runs the engine with `options` on the case folder `root` and writes its report.
export function analyse(root, options) {
  const build = buildDir();
  fs.mkdirSync(path.join(root, 'output'), { recursive: true });
  run(path.join(build, 'kavro-engine'), [...options, '--root', root]);
  run(path.join(build, 'kavro-export'), [root, '--html']);
  return path.join(root, 'output', 'report.html');
}

// Exports the case folder `root` again with its report; returns the report and what the export
// printed.
export function exportAgain(root) {
  const said = run(path.join(buildDir(), 'kavro-export'), [root, '--html']);
  return { report: path.join(root, 'output', 'report.html'), said };
}

// A copy of a bundled example, analysed with the options of its command.txt and `extra`.
export function example(name, extra = []) {
  const root = tempFolder(`kavro-${name}-`);
  fs.cpSync(path.join(repo, 'examples', name, 'input'), path.join(root, 'input'),
    { recursive: true });
  const options = fs.readFileSync(path.join(repo, 'examples', name, 'command.txt'), 'utf8')
    .split('\n').filter((line) => line.length > 0);
  return { root, report: analyse(root, [...options, ...extra]) };
}

// An imported CARTO-style export (tests/interop/vtk/carto_fixture.py): a triangulated sphere
// band with a reentry of 220 ms; `spacing` sets its vertex spacing in mm.
export function importedCase(spacing = 1.5, points = 500) {
  const build = buildDir();
  const folder = tempFolder('kavro-carto-');
  const python = process.env.KAVRO_PYTHON || 'python3';
  run(python, ['-c', 'import sys; sys.path.insert(0, sys.argv[1]); import carto_fixture; ' +
    'carto_fixture.write_carto_export(sys.argv[2], spacing=float(sys.argv[3]), ' +
    'points=int(sys.argv[4]))',
  path.join(repo, 'tests', 'interop', 'vtk'), folder, String(spacing), String(points)]);
  const root = path.join(folder, 'case');
  const said = run(path.join(build, 'kavro-import'), ['--mesh', path.join(folder, 'sphere.mesh'),
    '--points', path.join(folder, 'points.csv'), '--out', root, '--lat-offset', 'auto']);
  const aop = said.match(/--aop (\d+)/)[1];
  return { root, report: analyse(root, ['--aop', aop, '--mode', '1', '--latfile', 'map.txt',
    '--period', '220']) };
}

export async function launch() {
  return chromium.launch({
    executablePath: process.env.KAVRO_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    // No GPU here: WebGL on the CPU.
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
  });
}

// Opens `report` in a new page of `browser`; resolves when its first frame is drawn, with the
// page, the console errors and page errors it had, every URL it requested, and the time from
// the start of the navigation to the first frame (ms).
export async function open(browser, report, { width = 1400, height = 850 } = {}) {
  const page = await browser.newPage({ viewport: { width, height } });
  const errors = [];
  const requests = [];
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('request', (request) => requests.push(request.url()));
  const begin = Date.now();
  await page.goto(`file://${report}`);
  await page.waitForFunction(() => window.kavro && (window.kavro.ready ||
    window.kavro.errors.length > 0), null, { timeout: 60000 });
  const loadMs = Date.now() - begin;
  errors.push(...await page.evaluate(() => window.kavro.errors));
  return { page, errors, requests, loadMs };
}

// Lines of a result file that are not blank.
export function resultLines(root, name) {
  const file = path.join(root, 'output', name);
  if (!fs.existsSync(file)) return [];
  return fs.readFileSync(file, 'utf8').split('\n').filter((line) => line.trim().length > 0);
}

// The engine's counts at time t: its loops, and its distinct focal points (the focal file has a
// line per arrow, the focal point's index in column 8).
export function engineCounts(root, t) {
  const focal = new Set(resultLines(root, `result_focal_t${t}.csv`).map((l) => l.split(',')[7]));
  return { loops: resultLines(root, `result_loops_t${t}.csv`).length, focalMarkers: focal.size };
}
