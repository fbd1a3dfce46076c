// The 3-D view of a KAVRO result folder in report.html. The page holds its data as JSON in
// <script id="kavro-data"> (written by kavro-export --html, see src/interop/htmlReport.h); this
// script builds the scene with three.js, the side panel with the findings, and the controls.
//
// For tests and measurements the page keeps `window.kavro`: `ready` once the first frame is
// drawn, `loadMs` (from the start of this script to that frame), `scene()` (what the scene
// holds, counted from its objects), `setTime(index)`, and `errors` (failures of the script).

import {
  AmbientLight, BufferAttribute, BufferGeometry, CanvasTexture, Color, ConeGeometry,
  DirectionalLight, DoubleSide, Group, InstancedMesh, LineBasicMaterial, LineSegments, Matrix4,
  MeshLambertMaterial, Mesh, PerspectiveCamera, Points, PointsMaterial, Quaternion, Scene,
  SRGBColorSpace, Sphere, Vector3, WebGLRenderer,
} from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { Line2 } from 'three/addons/lines/Line2.js';
import { LineGeometry } from 'three/addons/lines/LineGeometry.js';
import { LineMaterial } from 'three/addons/lines/LineMaterial.js';
import { Lut } from 'three/addons/math/Lut.js';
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
const LOOP = 0xff00ff;
const FOCAL = '#ff0000';
// Findings are drawn over the surface: they must never hide behind it.
const ON_TOP = { depthTest: false, depthWrite: false, transparent: true };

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

// A round marker, or a triangle for the focal points, drawn once into a texture.
function markerTexture(shape, fill) {
  const size = 64;
  const canvas = el('canvas', { width: size, height: size });
  const g = canvas.getContext('2d');
  g.lineWidth = 7;
  g.strokeStyle = '#000000';
  g.fillStyle = fill;
  g.beginPath();
  if (shape === 'triangle') {
    g.moveTo(size / 2, 5);
    g.lineTo(size - 5, size - 8);
    g.lineTo(5, size - 8);
    g.closePath();
  } else if (shape === 'cross') {
    const a = 10;
    const b = size - 10;
    g.lineCap = 'round';
    g.lineWidth = 18;
    g.moveTo(a, a); g.lineTo(b, b); g.moveTo(b, a); g.lineTo(a, b);
    g.stroke();
    g.lineWidth = 9;
    g.strokeStyle = fill;
    g.stroke();
    return new CanvasTexture(canvas);
  } else {
    g.arc(size / 2, size / 2, size / 2 - 5, 0, 2 * Math.PI);
  }
  g.fill();
  if (shape !== 'plain disc') g.stroke();
  const texture = new CanvasTexture(canvas);
  texture.colorSpace = SRGBColorSpace;
  return texture;
}

function markers(positions, texture, pixels, name, renderOrder, onTop) {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new BufferAttribute(new Float32Array(positions), 3));
  const material = new PointsMaterial({
    size: pixels, sizeAttenuation: false, map: texture, alphaTest: 0.5,
    ...(onTop ? ON_TOP : {}),
  });
  const points = new Points(geometry, material);
  points.name = name;
  points.renderOrder = renderOrder;
  return points;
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
    body.append(el('tr', { class: row.kind.includes('circuit') ? 'circuit' : 'focal' },
      el('td', {}, String(row.rank)), el('td', {}, row.kind), el('td', {}, at),
      el('td', {}, row.detail)));
  }
  if (!findings.table.length) {
    body.append(el('tr', {}, el('td', { colspan: '4' }, 'Nothing was found.')));
  }
  table.append(body);
  return table;
}

// Without a 3-D view the findings are still shown: each time's in words, the first one's table.
function findingsWithoutView(message) {
  const data = JSON.parse(document.getElementById('kavro-data').textContent);
  const page = el('div', { class: 'failure' }, el('p', { class: 'reason' }, message));
  for (const time of data.times) {
    page.append(el('h1', { class: 'headline' }, (data.series ? `t = ${time.t} ms: ` : '') +
      findingsText(time.findings)));
  }
  if (data.times.length) page.append(findingsTable(data.times[0].findings));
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
  const scene = new Scene();
  const camera = new PerspectiveCamera(35, 1, 0.1, 1e5);
  scene.add(camera);
  scene.add(new AmbientLight(0xffffff, 1.6));
  // A light at the eye: the side in view is always lit.
  const headlight = new DirectionalLight(0xffffff, 1.9);
  headlight.position.set(0.3, 0.5, 1);
  camera.add(headlight);

  // The surface, or the points when the triangles are not known.
  const positions = new Float32Array(data.mesh.positions);
  const vertexCount = positions.length / 3;
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new BufferAttribute(positions, 3));
  const colours = new Float32Array(positions.length);
  geometry.setAttribute('color', new BufferAttribute(colours, 3));
  const spacing = spacingOf(data.mesh.positions);
  let surface;
  if (data.mesh.triangles) {
    const index = new (vertexCount > 65535 ? Uint32Array : Uint16Array)(data.mesh.triangles);
    geometry.setIndex(new BufferAttribute(index, 1));
    geometry.computeVertexNormals();
    surface = new Mesh(geometry, new MeshLambertMaterial({
      vertexColors: true, side: DoubleSide, polygonOffset: true, polygonOffsetFactor: 1,
      polygonOffsetUnits: 1,
    }));
  } else {
    // Discs wide enough to touch their neighbours: the points read as a surface.
    surface = new Points(geometry, new PointsMaterial({
      vertexColors: true, size: 2.2 * spacing, sizeAttenuation: true,
      map: markerTexture('plain disc', '#ffffff'), alphaTest: 0.5,
    }));
  }
  surface.name = 'surface';
  scene.add(surface);

  geometry.computeBoundingSphere();
  const bounds = geometry.boundingSphere || new Sphere(new Vector3(), 1);
  const measured = markers(data.points.positions, markerTexture('disc', '#ffffff'), 7,
    'measured points', 2, false);
  measured.visible = false;
  scene.add(measured);

  const findingsGroup = new Group();
  findingsGroup.name = 'findings';
  scene.add(findingsGroup);
  const arrowsGroup = new Group();
  arrowsGroup.name = 'propagation arrows';
  scene.add(arrowsGroup);

  const controls = new OrbitControls(camera, renderer.domElement);
  controls.target.copy(bounds.center);
  const distance = (bounds.radius / Math.sin((camera.fov * Math.PI) / 360)) * 1.3;
  camera.position.copy(bounds.center).add(new Vector3(0.35, -0.85, 0.45).normalize()
    .multiplyScalar(distance));
  camera.up.set(0, 0, 1);
  camera.near = distance / 100;
  camera.far = distance * 10;
  controls.update();

  const lut = new Lut();
  lut.addColorMap('activation', LAT_COLOURS);
  lut.setColorMap('activation', 256);
  const lineMaterials = [];
  const state = { index: 0, arrows: false, userArrows: null };

  // --- the side panel ------------------------------------------------------------------------
  const headline = el('h1', { class: 'headline' });
  const where = el('p', { class: 'where' });
  const slider = el('input', { type: 'range', min: '0', max: String(data.times.length - 1),
    value: '0', step: '1', 'aria-label': 'Analysed time' });
  const timeLabel = el('span', { class: 'time' });
  const sliderRow = el('div', { class: 'row' }, el('label', {}, 'Window '), slider, timeLabel);
  if (data.times.length < 2) sliderRow.style.display = 'none';
  const arrowsBox = el('input', { type: 'checkbox', id: 'arrows' });
  const pointsBox = el('input', { type: 'checkbox', id: 'points' });
  const toggles = el('div', { class: 'row' },
    el('label', {}, arrowsBox, ' Propagation arrows'),
    el('label', {}, pointsBox, ' Measured points'));
  const barCanvas = el('canvas', { width: '240', height: '14', class: 'bar' });
  const barLow = el('span');
  const barHigh = el('span');
  const bar = el('div', { class: 'colourbar' }, el('div', { class: 'label' },
    'Activation time (ms)'), barCanvas, el('div', { class: 'ticks' }, barLow, barHigh));
  const legend = el('ul', { class: 'legend' },
    el('li', {}, el('span', { class: 'key loop' }), 'reentrant circuit, centre marked'),
    el('li', {}, el('span', { class: 'key focal' }), 'focal point'),
    el('li', {}, el('span', { class: 'key scar' }), 'scar'),
    el('li', {}, el('span', { class: 'key none' }), 'no activation time'));
  const table = el('table', { class: 'findings' });
  const source = el('p', { class: 'source' });
  panel.append(headline, where, sliderRow, toggles, bar, legend, table, source,
    el('p', { class: 'run' }, data.run || 'No run record: every result file of the folder'),
    el('p', { class: 'hint' }, 'Drag to rotate, scroll to zoom, right-drag to move.'));

  const g = barCanvas.getContext('2d');
  for (let x = 0; x < barCanvas.width; x++) {
    g.fillStyle = '#' + lut.getColor(x / (barCanvas.width - 1)).getHexString();
    g.fillRect(x, 0, 1, barCanvas.height);
  }

  function fillTable(findings) {
    table.replaceChildren(...findingsTable(findings).childNodes);
    source.textContent = `Findings from ${findings.source}.`;
  }

  // --- one analysed time ---------------------------------------------------------------------
  function colourSurface(time) {
    const [low, high] = range(time.lat);
    lut.setMin(0).setMax(1);
    for (let i = 0; i < vertexCount; i++) {
      const v = time.lat[i];
      const c = v === null || v === undefined ? NO_TIME : lut.getColor((v - low) / (high - low));
      colours[3 * i] = c.r;
      colours[3 * i + 1] = c.g;
      colours[3 * i + 2] = c.b;
    }
    for (const i of time.scar) {
      colours[3 * i] = SCAR.r;
      colours[3 * i + 1] = SCAR.g;
      colours[3 * i + 2] = SCAR.b;
    }
    geometry.attributes.color.needsUpdate = true;
    barLow.textContent = `${Math.round(low)} (early)`;
    barHigh.textContent = `(late) ${Math.round(high)}`;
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

  function showFindings(time) {
    clear(findingsGroup);
    lineMaterials.length = 0;
    const centres = [];
    time.loops.forEach((loop, k) => {
      const outline = fatLine(loop.path, 0x000000, 11, 10);
      outline.name = `loop outline ${k}`;
      const line = fatLine(loop.path, LOOP, 6, 11);
      line.name = 'loop';
      findingsGroup.add(outline, line);
      centres.push(...loop.centre);
    });
    if (centres.length) {
      findingsGroup.add(markers(centres, markerTexture('cross', '#ff00ff'), 30, 'loop centres',
        12, true));
    }
    const focal = time.focal.flatMap((f) => f.position);
    if (focal.length) {
      findingsGroup.add(markers(focal, markerTexture('triangle', FOCAL), 20, 'focal points', 9,
        true));
    }
  }

  function showArrows(time) {
    clear(arrowsGroup);
    const count = time.arrows.positions.length / 3;
    if (!state.arrows || count === 0) return;
    const length = 0.8 * data.arrowSpacing;
    const shafts = new Float32Array(6 * count);
    const head = new ConeGeometry(0.18 * length, 0.35 * length, 8);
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
    arrowsGroup.add(shaftLines, heads);
  }

  function setTime(index) {
    state.index = index;
    const time = data.times[index];
    colourSurface(time);
    showFindings(time);
    state.arrows = state.userArrows ?? time.loops.length === 0;
    arrowsBox.checked = state.arrows;
    showArrows(time);
    headline.textContent = findingsText(time.findings);
    where.textContent = data.series ? `Time series, window t = ${time.t} ms` : 'Single map';
    timeLabel.textContent = `t = ${time.t} ms`;
    fillTable(time.findings);
    requestRender();
  }

  // --- drawing -------------------------------------------------------------------------------
  let pending = false;
  function render() {
    pending = false;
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

  controls.addEventListener('change', requestRender);
  window.addEventListener('resize', resize);
  slider.addEventListener('input', () => setTime(Number(slider.value)));
  arrowsBox.addEventListener('change', () => {
    state.userArrows = arrowsBox.checked;
    state.arrows = arrowsBox.checked;
    showArrows(data.times[state.index]);
    requestRender();
  });
  pointsBox.addEventListener('change', () => {
    measured.visible = pointsBox.checked;
    requestRender();
  });

  resize();
  setTime(0);
  render();
  document.title = `${findingsText(data.times[0].findings)} - ${data.title}`;

  kavro.setTime = (index) => {
    slider.value = String(index);
    setTime(index);
    render();
  };
  kavro.setArrows = (on) => {
    arrowsBox.checked = on;
    arrowsBox.dispatchEvent(new Event('change'));
    render();
  };
  kavro.scene = () => {
    const count = (name) => scene.getObjectByName(name)?.geometry.attributes.position.count ?? 0;
    return {
      time: data.times[state.index].t,
      vertices: surface.geometry.attributes.position.count,
      triangles: surface.geometry.index ? surface.geometry.index.count / 3 : 0,
      surface: surface.isMesh ? 'triangles' : 'points',
      loops: findingsGroup.children.filter((o) => o.name === 'loop').length,
      loopCentres: count('loop centres'),
      focalMarkers: count('focal points'),
      arrows: arrowsGroup.getObjectByName('arrow heads')?.count ?? 0,
      measuredPoints: count('measured points'),
      headline: headline.textContent,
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
      renderer.render(scene, camera);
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
