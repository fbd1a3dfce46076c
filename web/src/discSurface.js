// A surface drawn from its points alone, for a mesh without triangles: every vertex is a disc in
// the plane of its nearest neighbours, wide enough to overlap them. The discs close the surface,
// so it is opaque and the depth test hides whatever lies behind it (the far side of a chamber
// never shows between the near side's points).
import {
  CircleGeometry, DoubleSide, InstancedBufferAttribute, InstancedMesh, Matrix4,
  MeshLambertMaterial, Quaternion, Vector3,
} from 'three';

// The neighbours a disc's plane is fitted to.
const NEIGHBOURS = 8;
// A disc reaches this far towards its sixth nearest neighbour: in a regular triangular spacing a
// point has six neighbours at one spacing, and discs of more than 1/sqrt(3) of it leave no gap.
const REACH = 0.8;
const SIXTH = 5;

// A whole-number key of the grid cell (ix, iy, iz), each within +-32767.
function cellKey(ix, iy, iz) {
  const clamp = (v) => Math.min(65535, Math.max(0, v + 32768));
  return (clamp(ix) * 65536 + clamp(iy)) * 65536 + clamp(iz);
}

// For every point its `k` nearest other points, nearest first: `indices` and `distances`, k per
// point (-1 and Infinity where a point has fewer). `cell` is the edge of the search grid, about
// twice the typical spacing.
export function nearestNeighbours(positions, k, cell) {
  const count = positions.length / 3;
  const cells = new Map();
  const at = (i, c) => Math.floor(positions[3 * i + c] / cell);
  for (let i = 0; i < count; i++) {
    const key = cellKey(at(i, 0), at(i, 1), at(i, 2));
    const list = cells.get(key);
    if (list) list.push(i);
    else cells.set(key, [i]);
  }
  const indices = new Int32Array(count * k).fill(-1);
  const distances = new Float32Array(count * k).fill(Infinity);
  const found = [];
  for (let i = 0; i < count; i++) {
    const cx = at(i, 0);
    const cy = at(i, 1);
    const cz = at(i, 2);
    // Widen the search until the k-th nearest lies within it: no point outside is nearer.
    for (let ring = 1; ring <= 6; ring++) {
      found.length = 0;
      for (let dx = -ring; dx <= ring; dx++) {
        for (let dy = -ring; dy <= ring; dy++) {
          for (let dz = -ring; dz <= ring; dz++) {
            const list = cells.get(cellKey(cx + dx, cy + dy, cz + dz));
            if (!list) continue;
            for (const j of list) {
              if (j === i) continue;
              const ex = positions[3 * j] - positions[3 * i];
              const ey = positions[3 * j + 1] - positions[3 * i + 1];
              const ez = positions[3 * j + 2] - positions[3 * i + 2];
              found.push([ex * ex + ey * ey + ez * ez, j]);
            }
          }
        }
      }
      found.sort((a, b) => a[0] - b[0]);
      if (found.length >= k && Math.sqrt(found[k - 1][0]) <= ring * cell) break;
    }
    for (let n = 0; n < Math.min(k, found.length); n++) {
      indices[i * k + n] = found[n][1];
      distances[i * k + n] = Math.sqrt(found[n][0]);
    }
  }
  return { indices, distances };
}

// The unit normal of the plane through point i and its neighbours: the direction in which they
// spread least (the eigenvector of the smallest eigenvalue of their covariance).
function planeNormal(positions, i, neighbours) {
  const members = [i, ...neighbours];
  const mean = [0, 0, 0];
  for (const j of members) for (let c = 0; c < 3; c++) mean[c] += positions[3 * j + c];
  for (let c = 0; c < 3; c++) mean[c] /= members.length;
  const m = [0, 0, 0, 0, 0, 0]; // xx, xy, xz, yy, yz, zz
  for (const j of members) {
    const x = positions[3 * j] - mean[0];
    const y = positions[3 * j + 1] - mean[1];
    const z = positions[3 * j + 2] - mean[2];
    m[0] += x * x; m[1] += x * y; m[2] += x * z; m[3] += y * y; m[4] += y * z; m[5] += z * z;
  }
  // Power iteration on trace - covariance, whose largest eigenvector is the one sought; it starts
  // from the normal of the triangle to the two nearest neighbours.
  const trace = m[0] + m[3] + m[5];
  const p = (j, c) => positions[3 * j + c] - positions[3 * i + c];
  const a = neighbours[0];
  const b = neighbours[1];
  let v = [p(a, 1) * p(b, 2) - p(a, 2) * p(b, 1), p(a, 2) * p(b, 0) - p(a, 0) * p(b, 2),
    p(a, 0) * p(b, 1) - p(a, 1) * p(b, 0)];
  if (Math.hypot(...v) === 0) v = [0.3, 0.5, 0.8];
  for (let step = 0; step < 40; step++) {
    const w = [
      trace * v[0] - (m[0] * v[0] + m[1] * v[1] + m[2] * v[2]),
      trace * v[1] - (m[1] * v[0] + m[3] * v[1] + m[4] * v[2]),
      trace * v[2] - (m[2] * v[0] + m[4] * v[1] + m[5] * v[2]),
    ];
    const length = Math.hypot(...w);
    if (!(length > 0)) break;
    v = w.map((value) => value / length);
  }
  const length = Math.hypot(...v);
  return length > 0 ? v.map((value) => value / length) : [0, 0, 1];
}

// Each point's disc: its unit normal and its radius (mm).
export function discFrames(positions, spacing) {
  const count = positions.length / 3;
  const { indices, distances } = nearestNeighbours(positions, NEIGHBOURS, 2 * spacing);
  const normals = new Float32Array(3 * count);
  const radii = new Float32Array(count);
  for (let i = 0; i < count; i++) {
    const neighbours = [];
    for (let n = 0; n < NEIGHBOURS; n++) {
      if (indices[i * NEIGHBOURS + n] >= 0) neighbours.push(indices[i * NEIGHBOURS + n]);
    }
    normals.set(neighbours.length >= 2 ? planeNormal(positions, i, neighbours) : [0, 0, 1], 3 * i);
    // At a rim the sixth nearest may lie far along it: no more than 1.5 times the nearest.
    const reach = Math.min(distances[i * NEIGHBOURS + Math.min(SIXTH, neighbours.length - 1)],
      1.5 * distances[i * NEIGHBOURS]);
    radii[i] = Number.isFinite(reach)
      ? Math.min(3 * spacing, Math.max(0.5 * spacing, REACH * reach)) : spacing;
  }
  return { normals, radii };
}

// The surface as one instanced mesh of discs, coloured by `colours` (r, g, b per point, shared:
// set instanceColor.needsUpdate after changing them).
export function discSurface(positions, colours, spacing) {
  const count = positions.length / 3;
  const { normals, radii } = discFrames(positions, spacing);
  const discs = new InstancedMesh(new CircleGeometry(1, 8),
    new MeshLambertMaterial({ side: DoubleSide }), count);
  const facing = new Vector3(0, 0, 1);
  const normal = new Vector3();
  const turn = new Quaternion();
  const place = new Vector3();
  const size = new Vector3();
  const matrix = new Matrix4();
  for (let i = 0; i < count; i++) {
    normal.fromArray(normals, 3 * i);
    turn.setFromUnitVectors(facing, normal);
    place.fromArray(positions, 3 * i);
    size.setScalar(radii[i]);
    discs.setMatrixAt(i, matrix.compose(place, turn, size));
  }
  discs.instanceColor = new InstancedBufferAttribute(colours, 3);
  discs.computeBoundingSphere();
  return discs;
}
