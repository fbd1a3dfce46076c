// The 3-D view of a KAVRO result folder in report.html. The page holds its data as JSON in
// <script id="kavro-data"> (written by kavro-export --html, see src/interop/htmlReport.h); this
// script builds the scene with three.js, the side panel with the findings, and the controls.
//
// What the view shows first is the answer: the ranked sources as numbered markers (rank 1 the
// largest, in a colour of its own), the path of a rank-1 circuit, and the surface coloured by the
// activation times that were ranked. Everything else the searches found is a layer, off until
// the user turns it on.
//
// For tests and measurements the page keeps `window.kavro`: `ready` once the first frame is
// drawn, `loadMs` (from the start of this script to that frame), `errors` (failures of the
// script), `colours` (the markers' colours), `scene()` (what the scene holds, counted from its
// objects), `setTime(index)`, `setLayer(name, on)`, `camera()` and `project([x, y, z])` (the
// place in the view's canvas, CSS pixels, where the page's camera draws a point), `paint(rgb)`
// (the surface in the given colours, one [r, g, b] per vertex, with every marker and line hidden;
// null restores it) and `rotate(degrees, frames)`.

import {
  AmbientLight, BufferAttribute, BufferGeometry, Color, ConeGeometry, DirectionalLight,
  DoubleSide, Group, InstancedMesh, LineBasicMaterial, LineSegments, Matrix4,
  MeshLambertMaterial, Mesh, PerspectiveCamera, Quaternion, Scene, Sphere, Vector3,
  WebGLRenderer,
} from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { Line2 } from 'three/addons/lines/Line2.js';
import { LineGeometry } from 'three/addons/lines/LineGeometry.js';
import { LineMaterial } from 'three/addons/lines/LineMaterial.js';
import { Lut } from 'three/addons/math/Lut.js';
import { discSurface } from './discSurface.js';
import { markerTexture, markers, ON_TOP, rankTexture } from './markers.js';
import css from './viewer.css';

const started = performance.now();
const kavro = (window.kavro = { ready: false, errors: [] });
window.addEventListener('error', (event) => kavro.errors.push(String(event.message)));

// Early activation red, late activation violet, as on the mapping systems' maps.
const LAT_COLOURS = [
  [0.0, 0xff0000], [0.17, 0xff8000], [0.33, 0xffff00], [0.5, 0x00ff00],
  [0.67, 0x00ffff], [0.83, 0x0000ff], [1.0, 0x8000ff],
];
const NO_TIME = new Color(0x9a9a9a);
const SCAR = new Color(0x303030);
// Rank 1 in a pink that no activation time takes (the scale ends at violet), the others white.
const RANK_ONE = '#e6007e';
const RANKED = '#ffffff';
const PATH = 0xff00ff;
const OTHER_LOOP = 0x7a1fa0;
const FOCAL = '#ff0000';
const ROC = '#ffffff';
kavro.colours = { rankOne: RANK_ONE, ranked: RANKED };

// The layers a user turns on, in the panel's order: on by default only where the findings are
// not ranked (a folder of an earlier version), where the searches' loops and focal points are
// the findings.
const LAYERS = [
  ['loops', 'Loops of the search below rank 1', 'Loops of the search'],
  ['focal', 'Focal points of the search'],
  ['roc', 'ROC keys (sharp turns of propagation)'],
  ['display', 'Display-mesh times'],
  ['arrows', 'Propagation arrows'],
  ['points', 'Measured points'],
];

function el(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes)) {
    if (key === 'class') node.className = value;
    else node.setAttribute(key, value);
  }
  for (const child of children) node.append(child);
  return node;
}

function counted(count, noun) {
  return `${count} ${noun}${count === 1 ? '' : 's'}`;
}

function cycleText(cycles) {
  if (!cycles.length) return '';
  const low = Math.round(Math.min(...cycles));
  const high = Math.round(Math.max(...cycles));
  return low === high ? `cycle ${low} ms` : `cycles ${low}-${high} ms`;
}

// What was found, in words: "1 reentrant circuit (cycle 220 ms), 19 focal points".
export function findingsText(findings) {
  let circuits = findings.circuits === 0 ? 'no reentrant circuit'
    : counted(findings.circuits, 'reentrant circuit');
  const cycles = cycleText(findings.cycles);
  if (findings.circuits && cycles) circuits += ` (${cycles})`;
  const focal = findings.focal === 0 ? 'no focal point' : counted(findings.focal, 'focal point');
  return `${circuits}, ${focal}`;
}

// The headline of one analysed time: the answer in words, else the searches' counts.
function headlineOf(findings) {
  return findings.answer ?? findingsText(findings);
}

// "59.9" for 59.94, "208" for 208.
function shortNumber(value) {
  return String(Math.round(value * 10) / 10);
}

// A typical distance between neighbouring points, from a sample of them.
function spacingOf(positions) {
  const count = positions.length / 3;
  if (count < 2) return 1;
  const step = Math.max(1, Math.floor(count / 150));
  const nearest = [];
  for (let i = 0; i < count; i += step) {
    let best = Infinity;
    for (let j = 0; j < count; j++) {
      if (j === i) continue;
      const dx = positions[3 * i] - positions[3 * j];
      const dy = positions[3 * i + 1] - positions[3 * j + 1];
      const dz = positions[3 * i + 2] - positions[3 * j + 2];
      const d = dx * dx + dy * dy + dz * dz;
      if (d > 0 && d < best) best = d;
    }
    if (best < Infinity) nearest.push(Math.sqrt(best));
  }
  nearest.sort((a, b) => a - b);
  return nearest.length ? nearest[Math.floor(nearest.length / 2)] : 1;
}

// Whether WebGL runs on the CPU (no GPU, or a blocked driver): there multisampling makes every
// frame of a large mesh about four times slower, too slow to turn the view smoothly.
function softwareRendering() {
  const gl = document.createElement('canvas').getContext('webgl2');
  const info = gl && gl.getExtension('WEBGL_debug_renderer_info');
  const name = info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) : '';
  gl?.getExtension('WEBGL_lose_context')?.loseContext();
  return /swiftshader|llvmpipe|softpipe|software/i.test(name);
}

function range(values) {
  let low = Infinity;
  let high = -Infinity;
  for (const v of values) {
    if (v === null) continue;
    if (v < low) low = v;
    if (v > high) high = v;
  }
  if (low === Infinity) return [0, 1];
  return high > low ? [low, high] : [low, low + 1];
}

// The findings of one analysed time as a table: rank, kind, position and details.
function findingsTable(findings) {
  const table = el('table', { class: 'findings' });
  table.append(el('thead', {}, el('tr', {}, el('th', {}, '#'), el('th', {}, 'Finding'),
    el('th', {}, 'x, y, z (mm)'), el('th', {}, 'Details'))));
  const body = el('tbody');
  for (const row of findings.table) {
    const at = [row.x, row.y, row.z].map((v) => (v === null ? '?' : v.toFixed(1))).join(', ');
    const kind = row.kind.includes('circuit') ? 'circuit' : 'focal';
    const top = findings.ranked && row.rank === 1 ? ' top' : '';
    body.append(el('tr', { class: kind + top },
      el('td', {}, String(row.rank)), el('td', {}, row.kind), el('td', {}, at),
      el('td', {}, row.detail)));
  }
  if (!findings.table.length) {
    body.append(el('tr', {}, el('td', { colspan: '4' }, 'Nothing was found.')));
  }
  table.append(body);
  return table;
}

// Which run the page shows. The page cannot see a later run of the engine in its folder, so it
// says how to tell: that run's start is "started" in output/run.json.
function runLines(data) {
  const lines = [el('p', { class: 'run' },
    data.run || 'No run record: every result file of the folder')];
  if (data.runStarted) {
    lines.push(el('p', { class: 'run-note' }, 'A later run of the engine in this folder is not ' +
      `shown here: if "started" in output/run.json is not ${data.runStarted}, export again.`));
  }
  return lines;
}

// Without a 3-D view the findings are still shown: each time's in words, the first one's table.
function findingsWithoutView(message) {
  const data = JSON.parse(document.getElementById('kavro-data').textContent);
  const page = el('div', { class: 'failure' }, el('p', { class: 'reason' }, message));
  for (const time of data.times) {
    page.append(el('h1', { class: 'headline' }, (data.series ? `t = ${time.t} ms: ` : '') +
      headlineOf(time.findings)));
  }
  if (data.times.length) page.append(findingsTable(data.times[0].findings));
  page.append(...runLines(data));
  return page;
}

function start() {
  const data = JSON.parse(document.getElementById('kavro-data').textContent);
  document.head.append(el('style', {}, css));
  const app = document.getElementById('kavro-app');
  const view = el('div', { class: 'view' });
  const panel = el('aside', { class: 'panel' });
  app.append(view, panel);

  const renderer = new WebGLRenderer({ antialias: !softwareRendering(),
    preserveDrawingBuffer: true });
  renderer.setPixelRatio(window.devicePixelRatio || 1);
  renderer.setClearColor(0xffffff);
  view.append(renderer.domElement);
  const pixels = renderer.getPixelRatio();
  const scene = new Scene();
  const camera = new PerspectiveCamera(35, 1, 0.1, 1e5);
  scene.add(camera);
  scene.add(new AmbientLight(0xffffff, 1.6));
  // A light at the eye: the side in view is always lit.
  const headlight = new DirectionalLight(0xffffff, 1.9);
  headlight.position.set(0.3, 0.5, 1);
  camera.add(headlight);

  // The surface: its triangles, else a disc at every point.
  const positions = new Float32Array(data.mesh.positions);
  const vertexCount = positions.length / 3;
  const colours = new Float32Array(positions.length);
  const spacing = spacingOf(data.mesh.positions);
  let surface;
  let colourAttribute;
  if (data.mesh.triangles) {
    const geometry = new BufferGeometry();
    geometry.setAttribute('position', new BufferAttribute(positions, 3));
    colourAttribute = new BufferAttribute(colours, 3);
    geometry.setAttribute('color', colourAttribute);
    const index = new (vertexCount > 65535 ? Uint32Array : Uint16Array)(data.mesh.triangles);
    geometry.setIndex(new BufferAttribute(index, 1));
    geometry.computeVertexNormals();
    surface = new Mesh(geometry, new MeshLambertMaterial({
      vertexColors: true, side: DoubleSide, polygonOffset: true, polygonOffsetFactor: 1,
      polygonOffsetUnits: 1,
    }));
  } else {
    surface = discSurface(positions, colours, spacing);
    colourAttribute = surface.instanceColor;
  }
  surface.name = 'surface';
  scene.add(surface);

  const shape = new BufferGeometry();
  shape.setAttribute('position', new BufferAttribute(positions, 3));
  shape.computeBoundingSphere();
  const bounds = shape.boundingSphere || new Sphere(new Vector3(), 1);
  // Markers stand this far towards the eye from their place, so that the surface around them
  // does not cut them; the far side of the chamber still hides them.
  const lift = 2 * spacing;

  const groups = {};
  for (const name of ['answer', 'loops', 'focal', 'roc', 'arrows', 'points']) {
    groups[name] = new Group();
    groups[name].name = name;
    scene.add(groups[name]);
  }
  groups.points.add(markers(data.points.positions, markerTexture('disc', '#ffffff'), 7 * pixels,
    'measured points', 2));

  // --- the camera: towards the first time's top source ---------------------------------------
  const controls = new OrbitControls(camera, renderer.domElement);
  controls.target.copy(bounds.center);
  const distance = (bounds.radius / Math.sin((camera.fov * Math.PI) / 360)) * 1.3;
  const firstTop = data.times.find((time) => time.findings.sources.length)?.findings.sources[0];
  // The eye looks at a source from the side its place lies on, seen from the middle of the mesh;
  // at a circuit along the axis of its path (Newell's normal of the path's polygon), turned to
  // that side.
  function aimAt(top) {
    const direction = new Vector3(0.35, -0.85, 0.45);
    if (top && top.position.every((v) => v !== null)) {
      const towards = new Vector3(...top.position).sub(bounds.center);
      const axis = new Vector3();
      const path = top.path;
      for (let k = 0; top.kind === 'circuit' && k < path.length / 3; k++) {
        const n = (k + 1) % (path.length / 3);
        axis.x += (path[3 * k + 1] - path[3 * n + 1]) * (path[3 * k + 2] + path[3 * n + 2]);
        axis.y += (path[3 * k + 2] - path[3 * n + 2]) * (path[3 * k] + path[3 * n]);
        axis.z += (path[3 * k] - path[3 * n]) * (path[3 * k + 1] + path[3 * n + 1]);
      }
      if (axis.length() > 0) {
        axis.normalize();
        const side = towards.dot(axis) !== 0 ? towards.dot(axis) : axis.z;
        direction.copy(axis).multiplyScalar(side < 0 ? -1 : 1);
      } else if (towards.length() > 1e-3 * bounds.radius) {
        direction.copy(towards);
      }
    }
    direction.normalize();
    camera.up.set(0, 0, 1);
    if (Math.abs(direction.z) > 0.9) camera.up.set(0, 1, 0);
    controls.target.copy(bounds.center);
    camera.position.copy(bounds.center).addScaledVector(direction, distance);
    controls.update();
  }
  camera.near = distance / 100;
  camera.far = distance * 10;
  aimAt(firstTop);

  const lut = new Lut();
  lut.addColorMap('activation', LAT_COLOURS);
  lut.setColorMap('activation', 256);
  const lineMaterials = [];
  const hasDisplayLayer = data.times.some((time) => time.displayLat);
  const ranked = data.times.some((time) => time.findings.ranked);
  const state = { index: 0, layers: {}, painted: null, lifted: [] };
  for (const [name] of LAYERS) {
    state.layers[name] = !ranked && (name === 'loops' || name === 'focal');
  }

  // --- the side panel ------------------------------------------------------------------------
  const headline = el('h1', { class: 'headline' });
  const where = el('p', { class: 'where' });
  const slider = el('input', { type: 'range', min: '0', max: String(data.times.length - 1),
    value: '0', step: '1', 'aria-label': 'Analysed time' });
  const timeLabel = el('span', { class: 'time' });
  const sliderRow = el('div', { class: 'row' }, el('label', {}, 'Window '), slider, timeLabel);
  if (data.times.length < 2) sliderRow.style.display = 'none';
  const aimButton = el('button', { type: 'button', class: 'aim' }, 'View rank 1');
  const boxes = {};
  const layerList = el('div', { class: 'layers' }, el('div', { class: 'label' }, 'Layers'));
  for (const [name, rankedLabel, plainLabel] of LAYERS) {
    if (name === 'display' && !hasDisplayLayer) continue;
    boxes[name] = el('input', { type: 'checkbox', id: `layer-${name}`, 'data-layer': name });
    boxes[name].checked = state.layers[name];
    const label = ranked ? rankedLabel : plainLabel ?? rankedLabel;
    layerList.append(el('label', {}, boxes[name], ` ${label}`));
  }
  const barCanvas = el('canvas', { width: '240', height: '14', class: 'bar' });
  const barLabel = el('div', { class: 'label' });
  const barLow = el('span');
  const barHigh = el('span');
  const bar = el('div', { class: 'colourbar' }, barLabel, barCanvas,
    el('div', { class: 'ticks' }, barLow, barHigh));
  const legend = el('ul', { class: 'legend' });
  const sourcesOf = (test) => data.times.some((time) => time.findings.sources.some(test));
  if (ranked) {
    legend.append(el('li', {}, el('span', { class: 'key rank-one' }, '1'), 'top ranked source'));
    if (sourcesOf((s) => s.rank > 1)) {
      legend.append(el('li', {}, el('span', { class: 'key ranked' }, '2'), 'lower ranked source'));
    }
    if (sourcesOf((s, k) => k === 0 && s.kind === 'circuit' && s.path.length >= 6)) {
      legend.append(el('li', {}, el('span', { class: 'key loop' }), 'path of the top circuit'));
    }
    legend.append(el('li', {}, el('span', { class: 'note' },
      'A faint marker lies behind the surface.')));
  } else {
    legend.append(
      el('li', {}, el('span', { class: 'key loop' }), 'loop of the search, centre marked'),
      el('li', {}, el('span', { class: 'key focal' }), 'focal point of the search'));
  }
  legend.append(el('li', {}, el('span', { class: 'key scar' }), 'scar'),
    el('li', {}, el('span', { class: 'key none' }), 'no activation time'));
  const table = el('table', { class: 'findings' });
  const warnings = el('ul', { class: 'warnings' });
  const source = el('p', { class: 'source' });
  panel.append(headline, where, sliderRow, aimButton, bar, legend, layerList, table, warnings,
    source, ...runLines(data),
    el('p', { class: 'hint' }, 'Drag to rotate, scroll to zoom, right-drag to move.'));

  const g = barCanvas.getContext('2d');
  for (let x = 0; x < barCanvas.width; x++) {
    g.fillStyle = '#' + lut.getColor(x / (barCanvas.width - 1)).getHexString();
    g.fillRect(x, 0, 1, barCanvas.height);
  }

  function showFindingsText(findings) {
    table.replaceChildren(...findingsTable(findings).childNodes);
    warnings.replaceChildren(...findings.warnings.map((text) => el('li', {}, text)));
    source.textContent = findings.source === 'summary.json' ? 'Findings from summary.json.'
      : `Findings from the result files (${findings.note}).`;
  }

  // --- one analysed time ---------------------------------------------------------------------
  // The times shown: the ranked ones, or the display mesh's when that layer is on; on the
  // mapping system's clock when the import moved them.
  function colourSurface(time) {
    const display = state.layers.display && time.displayLat;
    const lat = display ? time.displayLat : time.lat;
    const offset = data.latOffset ?? 0;
    const [low, high] = range(lat);
    lut.setMin(0).setMax(1);
    for (let i = 0; i < vertexCount; i++) {
      const v = lat[i];
      const c = v === null || v === undefined ? NO_TIME : lut.getColor((v - low) / (high - low));
      colours.set([c.r, c.g, c.b], 3 * i);
    }
    for (const i of time.scar) colours.set([SCAR.r, SCAR.g, SCAR.b], 3 * i);
    colourAttribute.needsUpdate = true;
    let label = 'Activation time (ms';
    if (offset !== 0) label = `LAT (ms, mapping system; analysis + ${shortNumber(offset)} ms`;
    else if (data.series && !display && time.latSource === 'fields') {
      label += ' from the window start';
    }
    if (display || time.latSource !== 'fields') label += ', display mesh';
    barLabel.textContent = `${label})`;
    barLow.textContent = `${Math.round(low - offset)} (early)`;
    barHigh.textContent = `(late) ${Math.round(high - offset)}`;
  }

  function clear(group) {
    for (const child of [...group.children]) {
      group.remove(child);
      child.geometry?.dispose();
    }
  }

  function fatLine(path, colour, width, order) {
    const closed = path.concat(path.slice(0, 3));
    const lineGeometry = new LineGeometry();
    lineGeometry.setPositions(closed);
    const material = new LineMaterial({ color: colour, linewidth: width, ...ON_TOP });
    material.resolution.set(view.clientWidth, view.clientHeight);
    lineMaterials.push(material);
    const line = new Line2(lineGeometry, material);
    line.computeLineDistances();
    line.renderOrder = order;
    return line;
  }

  // The ranked sources as numbered markers at their places, and the path of a rank-1 circuit.
  function showAnswer(time) {
    clear(groups.answer);
    state.lifted = [];
    const sources = time.findings.sources;
    const top = sources[0];
    if (top && top.kind === 'circuit' && top.path.length >= 6) {
      const outline = fatLine(top.path, 0x000000, 11, 10);
      outline.name = 'rank 1 path outline';
      const line = fatLine(top.path, PATH, 6, 11);
      line.name = 'rank 1 path';
      groups.answer.add(outline, line);
    }
    // Each marker twice: faint over everything, so that one behind the surface still shows
    // where it is, and whole where nothing hides it. The lower ranks first, so that rank 1 is
    // drawn over them.
    for (const s of [...sources].reverse()) {
      if (s.position.some((v) => v === null)) continue;
      const first = s === top;
      const texture = rankTexture(s.rank, first ? RANK_ONE : RANKED, first ? '#ffffff' : '#000000');
      const size = (first ? 46 : 30) * pixels;
      const faint = markers(s.position, texture, size, `rank ${s.rank} behind`, first ? 16 : 15,
        { ...ON_TOP, opacity: 0.35, alphaTest: 0.1 });
      // Transparent (its corners are), so that it is drawn after the layers, over them.
      const marker = markers(s.position, texture, size, `rank ${s.rank}`, first ? 21 : 20,
        { depthWrite: false, transparent: true });
      marker.userData = { rank: s.rank, at: new Vector3(...s.position) };
      state.lifted.push(marker);
      groups.answer.add(faint, marker);
    }
  }

  // The layers of one time: the searches' loops (below rank 1, when ranked) with their centres,
  // their focal points and the ROC keys.
  function showLayers(time) {
    clear(groups.loops);
    clear(groups.focal);
    clear(groups.roc);
    const topLoop = time.findings.sources[0]?.loop ?? null;
    const centres = [];
    time.loops.forEach((loop, k) => {
      if (time.findings.ranked && k === topLoop) return;
      const outline = fatLine(loop.path, 0x000000, ranked ? 7 : 11, 6);
      outline.name = `loop outline ${k}`;
      const line = fatLine(loop.path, ranked ? OTHER_LOOP : PATH, ranked ? 3 : 6, 7);
      line.name = 'loop';
      groups.loops.add(outline, line);
      centres.push(...loop.centre);
    });
    if (centres.length) {
      groups.loops.add(markers(centres, markerTexture('cross', ranked ? '#b05cd0' : '#ff00ff'),
        (ranked ? 20 : 30) * pixels, 'loop centres', 8, ON_TOP));
    }
    const focal = time.focal.flatMap((f) => f.position);
    if (focal.length) {
      groups.focal.add(markers(focal, markerTexture('triangle', FOCAL), 18 * pixels,
        'focal points', 9, ON_TOP));
    }
    if (time.roc.length) {
      groups.roc.add(markers(time.roc, markerTexture('cross', ROC), 14 * pixels, 'roc keys', 5,
        ON_TOP));
    }
  }

  function showArrows(time) {
    clear(groups.arrows);
    const count = time.arrows.positions.length / 3;
    if (!state.layers.arrows || count === 0) return;
    const length = 0.7 * data.arrowSpacing;
    const shafts = new Float32Array(6 * count);
    const head = new ConeGeometry(0.12 * length, 0.35 * length, 8);
    head.translate(0, -0.175 * length, 0);
    const heads = new InstancedMesh(head, new MeshLambertMaterial({ color: 0x202020 }), count);
    const up = new Vector3(0, 1, 0);
    const m = new Matrix4();
    const q = new Quaternion();
    const p = time.arrows.positions;
    const d = time.arrows.directions;
    for (let k = 0; k < count; k++) {
      const from = new Vector3(p[3 * k], p[3 * k + 1], p[3 * k + 2]);
      const direction = new Vector3(d[3 * k], d[3 * k + 1], d[3 * k + 2]).normalize();
      const to = from.clone().addScaledVector(direction, length);
      shafts.set([from.x, from.y, from.z, to.x, to.y, to.z], 6 * k);
      q.setFromUnitVectors(up, direction);
      m.compose(to, q, new Vector3(1, 1, 1));
      heads.setMatrixAt(k, m);
    }
    const lines = new BufferGeometry();
    lines.setAttribute('position', new BufferAttribute(shafts, 3));
    const shaftLines = new LineSegments(lines, new LineBasicMaterial({ color: 0x202020 }));
    shaftLines.name = 'arrow shafts';
    heads.name = 'arrow heads';
    groups.arrows.add(shaftLines, heads);
  }

  function applyLayers() {
    for (const name of ['loops', 'focal', 'roc', 'arrows', 'points']) {
      groups[name].visible = state.layers[name] && !state.painted;
    }
    groups.answer.visible = !state.painted;
  }

  function setTime(index) {
    state.index = index;
    const time = data.times[index];
    lineMaterials.length = 0;
    if (!state.painted) colourSurface(time);
    showAnswer(time);
    showLayers(time);
    showArrows(time);
    applyLayers();
    headline.textContent = headlineOf(time.findings);
    document.title = `${headline.textContent} - ${data.title}`;
    where.textContent = data.series ? `Time series, window t = ${time.t} ms` : 'Single map';
    timeLabel.textContent = `t = ${time.t} ms`;
    aimButton.style.display = time.findings.sources.length ? '' : 'none';
    showFindingsText(time.findings);
    requestRender();
  }

  // --- drawing -------------------------------------------------------------------------------
  let pending = false;
  const eye = new Vector3();
  function render() {
    pending = false;
    for (const marker of state.lifted) {
      eye.copy(camera.position).sub(marker.userData.at).normalize();
      marker.position.copy(eye).multiplyScalar(lift);
    }
    renderer.render(scene, camera);
  }
  function requestRender() {
    if (!pending) {
      pending = true;
      requestAnimationFrame(render);
    }
  }
  function resize() {
    const width = Math.max(view.clientWidth, 1);
    const height = Math.max(view.clientHeight, 1);
    renderer.setSize(width, height);
    camera.aspect = width / height;
    camera.updateProjectionMatrix();
    for (const material of lineMaterials) material.resolution.set(width, height);
    requestRender();
  }

  function setLayer(name, on) {
    state.layers[name] = on;
    if (boxes[name]) boxes[name].checked = on;
    const time = data.times[state.index];
    if (name === 'arrows') showArrows(time);
    if (name === 'display' && !state.painted) colourSurface(time);
    applyLayers();
    requestRender();
  }

  controls.addEventListener('change', requestRender);
  window.addEventListener('resize', resize);
  slider.addEventListener('input', () => setTime(Number(slider.value)));
  for (const [name, box] of Object.entries(boxes)) {
    box.addEventListener('change', () => setLayer(name, box.checked));
  }
  aimButton.addEventListener('click', () => {
    aimAt(data.times[state.index].findings.sources[0]);
    requestRender();
  });

  resize();
  setTime(0);
  render();

  kavro.setTime = (index) => {
    slider.value = String(index);
    setTime(index);
    render();
  };
  kavro.setLayer = (name, on) => {
    setLayer(name, on);
    render();
  };
  kavro.camera = () => ({ position: camera.position.toArray(), target: controls.target.toArray() });
  kavro.project = (position) => {
    const v = new Vector3(...position).project(camera);
    return { x: ((v.x + 1) / 2) * view.clientWidth, y: ((1 - v.y) / 2) * view.clientHeight };
  };
  kavro.paint = (rgb) => {
    state.painted = rgb;
    if (rgb) {
      const c = new Color();
      for (let i = 0; i < vertexCount; i++) {
        c.setRGB(rgb[i][0], rgb[i][1], rgb[i][2]);
        colours.set([c.r, c.g, c.b], 3 * i);
      }
      colourAttribute.needsUpdate = true;
    } else {
      colourSurface(data.times[state.index]);
    }
    applyLayers();
    render();
  };
  kavro.scene = () => {
    const count = (group, name) => (group.visible
      ? group.getObjectByName(name)?.geometry.attributes.position.count ?? 0 : 0);
    const time = data.times[state.index];
    return {
      time: time.t,
      vertices: vertexCount,
      triangles: data.mesh.triangles ? data.mesh.triangles.length / 3 : 0,
      surface: surface.isInstancedMesh ? 'discs' : 'triangles',
      headline: headline.textContent,
      title: document.title,
      colourBar: barLabel.textContent,
      barLow: barLow.textContent,
      ranked: time.findings.ranked,
      markers: state.lifted.map((o) => o.userData.rank).sort((a, b) => a - b),
      rankOnePath: Boolean(groups.answer.getObjectByName('rank 1 path')),
      layers: Object.fromEntries(LAYERS.map(([name]) => [name, state.layers[name]])),
      loops: groups.loops.visible
        ? groups.loops.children.filter((o) => o.name === 'loop').length : 0,
      loopCentres: count(groups.loops, 'loop centres'),
      focalMarkers: count(groups.focal, 'focal points'),
      rocKeys: count(groups.roc, 'roc keys'),
      arrows: groups.arrows.visible ? groups.arrows.getObjectByName('arrow heads')?.count ?? 0 : 0,
      measuredPoints: count(groups.points, 'measured points'),
    };
  };
  // Rotates the view by `degrees` about the vertical in `frames` drawn frames; resolves with
  // the mean time a frame took (ms).
  kavro.rotate = (degrees, frames) => new Promise((resolve) => {
    const axis = new Vector3(0, 0, 1);
    const stepAngle = (degrees * Math.PI) / 180 / frames;
    let done = 0;
    const begin = performance.now();
    function frame() {
      camera.position.sub(controls.target).applyAxisAngle(axis, stepAngle).add(controls.target);
      controls.update();
      render();
      renderer.getContext().finish();
      if (++done < frames) requestAnimationFrame(frame);
      else resolve((performance.now() - begin) / frames);
    }
    requestAnimationFrame(frame);
  });
  kavro.loadMs = performance.now() - started;
  kavro.ready = true;
}

try {
  start();
} catch (error) {
  kavro.errors.push(String(error && error.stack ? error.stack : error));
  const app = document.getElementById('kavro-app');
  if (app) {
    document.head.append(el('style', {}, css));
    app.replaceChildren(findingsWithoutView(`The 3-D view could not be built (${error.message}): ` +
      'it needs a browser with WebGL 2 switched on (a recent Chromium, Firefox, Edge or ' +
      'Safari). The findings:'));
  }
  throw error;
}
