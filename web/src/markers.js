// The report's markers: shapes and numbered discs drawn once into textures, shown as points of a
// fixed size in pixels.
import {
  BufferAttribute, BufferGeometry, CanvasTexture, Points, PointsMaterial, SRGBColorSpace,
} from 'three';

// Drawn over the surface: never hidden behind it.
export const ON_TOP = { depthTest: false, depthWrite: false, transparent: true };

function canvasOf(size) {
  const canvas = document.createElement('canvas');
  canvas.width = size;
  canvas.height = size;
  return canvas;
}

function textureOf(canvas) {
  const texture = new CanvasTexture(canvas);
  texture.colorSpace = SRGBColorSpace;
  return texture;
}

// A round marker ('disc' with an outline, 'plain disc' without), a triangle or a cross.
export function markerTexture(shape, fill) {
  const size = 64;
  const canvas = canvasOf(size);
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
    return textureOf(canvas);
  } else {
    g.arc(size / 2, size / 2, size / 2 - 5, 0, 2 * Math.PI);
  }
  g.fill();
  if (shape !== 'plain disc') g.stroke();
  return textureOf(canvas);
}

// A disc of colour `fill` with a black ring and the rank in `ink`.
export function rankTexture(rank, fill, ink) {
  const size = 128;
  const canvas = canvasOf(size);
  const g = canvas.getContext('2d');
  g.beginPath();
  g.arc(size / 2, size / 2, size / 2 - 8, 0, 2 * Math.PI);
  g.fillStyle = fill;
  g.fill();
  g.lineWidth = 12;
  g.strokeStyle = '#000000';
  g.stroke();
  const text = String(rank);
  g.fillStyle = ink;
  g.font = `bold ${text.length > 1 ? 56 : 72}px sans-serif`;
  g.textAlign = 'center';
  g.textBaseline = 'middle';
  g.fillText(text, size / 2, size / 2 + 4);
  return textureOf(canvas);
}

// Points at `positions` (x, y, z, ...) drawn `pixels` wide with `texture`.
export function markers(positions, texture, pixels, name, renderOrder, material = {}) {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new BufferAttribute(new Float32Array(positions), 3));
  const points = new Points(geometry, new PointsMaterial({
    size: pixels, sizeAttenuation: false, map: texture, alphaTest: 0.5, ...material,
  }));
  points.name = name;
  points.renderOrder = renderOrder;
  return points;
}
