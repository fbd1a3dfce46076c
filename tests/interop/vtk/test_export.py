"""kavro-export read back with VTK's own XML reader: the hand-made folders of tests/interop/data
value by value, and whole roads through the engine: a CARTO-style export imported, analysed and
exported as a surface, and a generated time series exported window by window."""

import json
import math
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

from vtkmodules.vtkCommonCore import vtkCommand
from vtkmodules.vtkIOXML import vtkXMLPolyDataReader

from carto_fixture import write_carto_export

BUILD = os.environ.get("KAVRO_BUILD_DIR")
DATA = Path(__file__).resolve().parents[1] / "data"
NAN = math.nan
MESH_ARRAYS = ["activation_time", "speed", "direction", "direction_scalar", "scar", "roc_key"]
FIELDS_ARRAYS = ["lat_interpolated", "cv", "cv_direction", "divergence", "distance_to_data"]
SOURCE_ARRAYS = ["rank", "kind", "score", "vertex", "cycle_share", "earliest_ms", "focal_arrows"]
EXAMPLES = Path(__file__).resolve().parents[3] / "examples"
VTK_VERTEX, VTK_TRIANGLE, VTK_LINE, VTK_POLY_LINE = 1, 5, 3, 4


def run_status(program, *args, timeout=300):
    if not BUILD:
        raise AssertionError("KAVRO_BUILD_DIR must name the build folder (ctest sets it)")
    return subprocess.run([str(Path(BUILD) / program), *map(str, args)], capture_output=True,
                          text=True, timeout=timeout)


def run(program, *args, timeout=300):
    done = run_status(program, *args, timeout=timeout)
    if done.returncode != 0:
        raise AssertionError(f"{program} {' '.join(map(str, args))} exited with "
                             f"{done.returncode}:\n{done.stdout}{done.stderr}")
    return done.stdout


class PolyData:
    """A .vtp file as VTK reads it: points, cells with their types, and the data arrays."""

    def __init__(self, path):
        errors = []
        reader = vtkXMLPolyDataReader()
        reader.AddObserver(vtkCommand.ErrorEvent, lambda *_: errors.append(True))
        reader.GetExecutive().AddObserver(vtkCommand.ErrorEvent, lambda *_: errors.append(True))
        reader.SetFileName(str(path))
        reader.Update()
        if errors or not reader.CanReadFile(str(path)):
            raise AssertionError(f"VTK could not read {path}")
        data = reader.GetOutput()
        self.data = data
        self.points = [data.GetPoint(i) for i in range(data.GetNumberOfPoints())]
        self.cells = []
        self.types = []
        for i in range(data.GetNumberOfCells()):
            cell = data.GetCell(i)
            self.cells.append([cell.GetPointId(k) for k in range(cell.GetNumberOfPoints())])
            self.types.append(data.GetCellType(i))

    def _array(self, attributes, name):
        array = attributes.GetArray(name)
        if array is None:
            raise AssertionError(f"no array {name}")
        tuples = [array.GetTuple(i) for i in range(array.GetNumberOfTuples())]
        return [t[0] if len(t) == 1 else t for t in tuples]

    def point_array(self, name):
        return self._array(self.data.GetPointData(), name)

    def cell_array(self, name):
        return self._array(self.data.GetCellData(), name)

    def point_array_names(self):
        pd = self.data.GetPointData()
        return [pd.GetArrayName(i) for i in range(pd.GetNumberOfArrays())]

    def point_array_shape(self, name):
        """(tuples, components) of a point data array."""
        array = self.data.GetPointData().GetAbstractArray(name)
        if array is None:
            raise AssertionError(f"no point data {name}")
        return array.GetNumberOfTuples(), array.GetNumberOfComponents()

    def point_strings(self, name):
        array = self.data.GetPointData().GetAbstractArray(name)
        if array is None:
            raise AssertionError(f"no point data {name}")
        return [array.GetValue(i) for i in range(array.GetNumberOfValues())]

    def field_value(self, name):
        array = self.data.GetFieldData().GetArray(name)
        if array is None:
            raise AssertionError(f"no field data {name}")
        return array.GetValue(0)


def same(a, b):
    """Equal values, NaN equal to NaN, tuples element by element."""
    if isinstance(a, tuple) or isinstance(b, tuple):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return (math.isnan(a) and math.isnan(b)) or a == b


def float32(text):
    """The value a single-precision reader makes of a number or its text."""
    return struct.unpack("<f", struct.pack("<f", float(text)))[0]


def key(xyz):
    """Coordinates as the engine reads and writes them: single precision, six significant
    digits."""
    return tuple(f"{float32(v):g}" for v in xyz)


def point_lines(path):
    """The "label : v1 v2 ..." lines of an engine point file as lists of number texts."""
    return [line.partition(" : ")[2].split() for line in Path(path).read_text().splitlines()
            if line.strip()]


def csv_rows(path, skip_header=False):
    lines = [line for line in Path(path).read_text().splitlines() if line.strip()]
    return [line.split(",") for line in lines[1 if skip_header else 0:]]


class Case:
    """A temporary copy of a hand-made case folder."""

    def __init__(self, name):
        self.folder = tempfile.TemporaryDirectory(prefix="kavro-export-")
        self.root = Path(self.folder.name) / name
        shutil.copytree(DATA / name, self.root)

    def vtk(self, name):
        return PolyData(self.root / "output" / "vtk" / name)


class HandMadeSingleMap(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.case = Case("single")
        cls.report = run("kavro-export", cls.case.root)

    @classmethod
    def tearDownClass(cls):
        cls.case.folder.cleanup()

    def test_mesh_is_the_input_surface_with_the_fields_on_its_vertices(self):
        mesh = self.case.vtk("mesh_t0.vtp")
        self.assertEqual(mesh.points, [(0, 0, 0), (10, 0, 0), (0, 10, 0), (10, 10, 0),
                                       (20, 10, 0)])
        self.assertEqual(mesh.cells, [[0, 1, 2], [1, 3, 2], [1, 4, 3]])
        self.assertEqual(mesh.types, [VTK_TRIANGLE] * 3)
        self.assertEqual(mesh.point_array_names(), MESH_ARRAYS)
        self.assertEqual(mesh.data.GetPointData().GetScalars().GetName(), "activation_time")
        self.assertEqual(mesh.data.GetPointData().GetVectors().GetName(), "direction")
        expected = {
            # Vertex 0 is scar, vertex 4 never got a time: neither is in the output mesh.
            "activation_time": [NAN, 12.5, 40, 75, NAN],
            "speed": [NAN, float32(0.8), float32(0.6), float32(0.7), NAN],
            "direction": [(0, 0, 0), (0, 0, 0), (float32(0.6), float32(0.8), 0), (0, 0, 0),
                          (0, 0, 0)],
            "direction_scalar": [NAN, NAN, 2.5, NAN, NAN],
            "scar": [1, 0, 0, 0, 0],
            "roc_key": [0, 0, 0, 1, 0],
        }
        for name, values in expected.items():
            with self.subTest(name):
                got = mesh.point_array(name)
                self.assertTrue(all(same(a, b) for a, b in zip(got, values))
                                and len(got) == len(values), f"{name}: {got}")

    def test_loops_are_closed_polylines_through_the_reduced_map(self):
        loops = self.case.vtk("loops_t0.vtp")
        self.assertEqual(loops.points, [(10, 0, 0), (0, 10, 0), (10, 10, 0)])
        self.assertEqual(loops.cells, [[0, 1, 2, 0]])
        self.assertEqual(loops.types, [VTK_POLY_LINE])
        self.assertEqual(loops.point_array("node"), [0, 1, 2])
        self.assertEqual(loops.point_array("phase"), [0, float32(0.333333), float32(0.666667)])
        self.assertEqual(loops.cell_array("amount"), [3])
        for name, value in [("variance", 0.1), ("intervar", 0.05), ("length", 30)]:
            with self.subTest(name):
                self.assertEqual(loops.cell_array(name), [float32(value)])

    def test_focal_arrows_run_from_the_focal_point_to_its_partner(self):
        focal = self.case.vtk("focal_t0.vtp")
        self.assertEqual(focal.points, [(10, 0, 0), (10, 10, 0)])
        self.assertEqual(focal.cells, [[0, 1]])
        self.assertEqual(focal.types, [VTK_LINE])
        self.assertEqual(focal.cell_array("focal_point"), [0])
        self.assertEqual(focal.cell_array("partner_point"), [2])


class HandMadeFields(unittest.TestCase):
    """The hand-made single map with a fields file (rows in another order than the mesh, one
    missing direction) and a sources file."""

    FIELDS = ["vertex,x,y,z,lat_ms,distance_mm,speed_mm_per_ms,dir_x,dir_y,dir_z,divergence",
              "4,20,10,0,90,6,0.5,0,1,0,-0.25",
              "2,0,10,0,40,0,0.6,0.6,0.8,0,0.1",
              "0,0,0,0,5,2.5,nan,nan,nan,nan,nan",
              "3,10,10,0,75,0.5,0.7,1,0,0,0",
              "1,10,0,0,12.5,1,0.8,0,-1,0,0.3"]
    SOURCES = ["rank,kind,x,y,z,vertex,score,cycle_share,earliest_ms,focal_arrows",
               "1,circuit,10,10,0,3,0.9,0.75,12.5,0",
               "2,focal,10,0,0,1,0.4,0.5,12.5,2"]

    @classmethod
    def setUpClass(cls):
        cls.case = Case("single")
        output = cls.case.root / "output"
        (output / "fields_t0.csv").write_text("\n".join(cls.FIELDS) + "\n")
        (output / "sources_t0.csv").write_text("\n".join(cls.SOURCES) + "\n")
        cls.report = run("kavro-export", cls.case.root)

    @classmethod
    def tearDownClass(cls):
        cls.case.folder.cleanup()

    def test_fields_are_point_data_of_their_vertices(self):
        mesh = self.case.vtk("mesh_t0.vtp")
        self.assertEqual(mesh.point_array_names(), MESH_ARRAYS + FIELDS_ARRAYS)
        expected = {
            "lat_interpolated": [5, 12.5, 40, 75, 90],
            "cv": [NAN, float32(0.8), float32(0.6), float32(0.7), float32(0.5)],
            "cv_direction": [(NAN, NAN, NAN), (0, -1, 0), (float32(0.6), float32(0.8), 0),
                             (1, 0, 0), (0, 1, 0)],
            "divergence": [NAN, float32(0.3), float32(0.1), 0, -0.25],
            "distance_to_data": [2.5, 1, 0, 0.5, 6],
        }
        for name, values in expected.items():
            with self.subTest(name):
                got = mesh.point_array(name)
                self.assertTrue(len(got) == len(values)
                                and all(same(a, b) for a, b in zip(got, values)), f"{got}")
        # The display fields stay those of the engine's mesh file.
        self.assertTrue(same(tuple(mesh.point_array("activation_time")),
                             (NAN, 12.5, 40, 75, NAN)))

    def test_sources_are_points_in_rank_order(self):
        sources = self.case.vtk("sources_t0.vtp")
        self.assertEqual(sources.points, [(10, 10, 0), (10, 0, 0)])
        self.assertEqual(sources.cells, [[0], [1]])
        self.assertEqual(sources.types, [VTK_VERTEX] * 2)
        self.assertEqual(sources.point_array_names(), SOURCE_ARRAYS)
        self.assertEqual(sources.point_array("rank"), [1, 2])
        self.assertEqual(sources.point_strings("kind"), ["circuit", "focal"])
        self.assertEqual(sources.point_array("score"), [float32(0.9), float32(0.4)])
        self.assertEqual(sources.point_array("vertex"), [3, 1])
        self.assertEqual(sources.point_array("focal_arrows"), [0, 2])
        self.assertIn(f"Wrote {self.case.root / 'output' / 'vtk' / 'sources_t0.vtp'}: "
                      "2 ranked sources", self.report)


class BundledExamples(unittest.TestCase):
    """The bundled examples run with their command.txt and exported: the fields and the ranked
    sources arrive whole, in a time series with --fields 1 for every window; with --fields 0 the
    export is the one without them."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="kavro-examples-")
        cls.roots = {}
        for name, extra in [("focal", []), ("reentry", []), ("focal-nofields", ["--fields", 0]),
                            ("series-reentry", ["--fields", 1])]:
            example = EXAMPLES / name.removesuffix("-nofields")
            root = Path(cls.folder.name) / name
            shutil.copytree(example / "input", root / "input")
            (root / "output").mkdir()
            options = (example / "command.txt").read_text().split()
            run("kavro-engine", *options, *extra, "--root", root)
            run("kavro-export", root)
            cls.roots[name] = root

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_fields_and_sources_of_each_example(self):
        for name in ("focal", "reentry"):
            with self.subTest(name):
                output = self.roots[name] / "output"
                mesh = PolyData(output / "vtk" / "mesh_t0.vtp")
                self.assertEqual(mesh.point_array_names(), MESH_ARRAYS + FIELDS_ARRAYS)
                rows = csv_rows(output / "fields_t0.csv", skip_header=True)
                vertices = len(mesh.points)
                self.assertEqual(len(rows), vertices)
                for array in FIELDS_ARRAYS:
                    components = 3 if array == "cv_direction" else 1
                    self.assertEqual(mesh.point_array_shape(array), (vertices, components))
                lat = mesh.point_array("lat_interpolated")
                self.assertEqual(sum(not math.isnan(v) for v in lat),
                                 sum(r[4] != "nan" for r in rows))
                self.assertGreater(sum(not math.isnan(v) for v in mesh.point_array("cv")), 0)
                sources = PolyData(output / "vtk" / "sources_t0.vtp")
                source_rows = csv_rows(output / "sources_t0.csv", skip_header=True)
                self.assertGreater(len(source_rows), 0)
                self.assertEqual(len(sources.points), len(source_rows))
                self.assertEqual(sources.point_array("rank"),
                                 list(range(1, len(source_rows) + 1)))
                self.assertEqual(sources.point_strings("kind"), [r[1] for r in source_rows])
                self.assertEqual(sources.point_array("score"),
                                 [float32(r[6]) for r in source_rows])
        reentry = csv_rows(self.roots["reentry"] / "output" / "sources_t0.csv", True)
        self.assertEqual(reentry[0][1], "circuit")

    def test_a_time_series_with_fields_has_them_in_every_window(self):
        root = self.roots["series-reentry"]
        output = root / "output"
        collection = ElementTree.parse(output / "vtk" / "results.pvd").getroot()
        steps = [(int(d.get("timestep")), d.get("name"), d.get("file"))
                 for d in collection.find("Collection")]
        windows = sorted({t for t, _, _ in steps})
        self.assertGreater(len(windows), 1)
        self.assertEqual([(t, f) for t, name, f in steps if name == "sources"],
                         [(t, f"sources_t{t}.vtp") for t in windows])
        for t in windows:
            with self.subTest(window=t):
                mesh = PolyData(output / "vtk" / f"mesh_t{t}.vtp")
                self.assertEqual(mesh.point_array_names(), MESH_ARRAYS + FIELDS_ARRAYS)
                rows = csv_rows(output / f"sources_t{t}.csv", skip_header=True)
                sources = PolyData(output / "vtk" / f"sources_t{t}.vtp")
                self.assertEqual(sources.point_strings("kind"), [r[1] for r in rows])

    def test_without_the_fields_stage_the_export_is_as_before(self):
        vtk = self.roots["focal-nofields"] / "output" / "vtk"
        self.assertEqual(PolyData(vtk / "mesh_t0.vtp").point_array_names(), MESH_ARRAYS)
        self.assertEqual(sorted(p.name for p in vtk.iterdir()),
                         ["focal_t0.vtp", "loops_t0.vtp", "mesh_t0.vtp"])


class HandMadeTimeSeries(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.case = Case("series")
        run("kavro-export", cls.case.root)

    @classmethod
    def tearDownClass(cls):
        cls.case.folder.cleanup()

    def test_collection_plays_the_windows(self):
        collection = ElementTree.parse(self.case.root / "output" / "vtk" / "results.pvd")
        root = collection.getroot()
        self.assertEqual((root.tag, root.get("type")), ("VTKFile", "Collection"))
        entries = [(d.get("timestep"), d.get("part"), d.get("file"))
                   for d in root.find("Collection")]
        self.assertEqual(entries, [("0", "0", "mesh_t0.vtp"), ("0", "1", "loops_t0.vtp"),
                                   ("0", "2", "focal_t0.vtp"), ("100", "0", "mesh_t100.vtp"),
                                   ("100", "1", "loops_t100.vtp"),
                                   ("100", "2", "focal_t100.vtp")])
        for _, _, name in entries:
            with self.subTest(name):
                self.case.vtk(name)

    def test_window_fields_come_from_that_windows_files(self):
        mesh = self.case.vtk("mesh_t100.vtp")
        self.assertEqual(len(mesh.points), 5)
        self.assertEqual(mesh.cells, [[0], [1], [2], [3], [4]])
        self.assertEqual(mesh.types, [VTK_VERTEX] * 5)
        at = mesh.point_array("activation_time")
        self.assertTrue(same(tuple(at), (NAN, NAN, NAN, 160, NAN)), at)
        # The shared speed and mesh files hold one unknown window's values: not shown.
        self.assertTrue(all(math.isnan(v) for v in mesh.point_array("speed")))
        self.assertEqual(mesh.point_array("direction")[3], (1, 0, 0))
        self.assertEqual(mesh.point_array("roc_key"), [0, 0, 0, 0, 1])
        first = self.case.vtk("mesh_t0.vtp")
        self.assertTrue(all(math.isnan(v) for v in first.point_array("activation_time")))
        self.assertEqual(first.point_array("roc_key"), [0] * 5)

    def test_loops_and_arrows_use_the_input_points(self):
        loops = self.case.vtk("loops_t0.vtp")
        self.assertEqual(loops.points, [(0, 0, 0), (10, 0, 0), (10, 10, 0), (0, 10, 0)])
        self.assertEqual(loops.cells, [[0, 1, 2, 3, 0]])
        self.assertEqual(self.case.vtk("loops_t100.vtp").cells, [])
        focal = self.case.vtk("focal_t100.vtp")
        self.assertEqual(focal.points, [(0, 0, 0), (10, 0, 0)])
        self.assertEqual(focal.cells, [[0, 1]])


class CartoRoundTrip(unittest.TestCase):
    """A CARTO-style export (negative LATs, unannotated points, a hidden triangle) imported with
    --lat-offset auto, analysed by the engine and exported as a surface."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="kavro-roundtrip-")
        work = Path(cls.folder.name)
        cls.export = write_carto_export(work / "export")
        cls.root = work / "case"
        cls.imported = run("kavro-import", "--mesh", cls.export.mesh, "--points",
                           cls.export.points, "--out", cls.root, "--lat-offset", "auto")
        command = cls.imported.splitlines()[-1].split()
        cls.assert_command(command)
        cls.engine = run("kavro-engine", *command[1:-1], "220")
        run("kavro-export", cls.root)
        output = cls.root / "output"
        cls.n = int(next(output.glob("scar_p*.csv")).stem[len("scar_p"):])
        cls.output = output

    @classmethod
    def assert_command(cls, command):
        if command[0] != "kavro-engine" or command[-2:] != ["--period", "CYCLE_LENGTH"]:
            raise AssertionError(f"unexpected engine command: {command}")

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def vtk(self, name):
        return PolyData(self.output / "vtk" / name)

    def test_import_summary_and_engine_input(self):
        kept = self.export.annotated
        for line in [f"Points read       : {kept + self.export.unannotated}",
                     f"Points kept       : {kept}",
                     f"Points dropped    : {self.export.unannotated} (LAT -10000, no annotation)",
                     f"Mesh vertices     : {len(self.export.vertices)}",
                     f"Visible triangles : {len(self.export.visible_triangles)} (1 hidden)",
                     f"LAT offset        : {-self.export.earliest_lat:g} ms (added to every LAT)"]:
            with self.subTest(line):
                self.assertIn(line + "\n", self.imported)
        self.assertNotIn("[WARNING]", self.imported)
        self.assertIn(f"[INFO] # Nodes parsed: {kept}\n", self.engine)
        lats = [float(t[3]) for t in point_lines(self.root / "input" / "map.txt")]
        self.assertEqual((len(lats), min(lats)), (kept, 0))

    def test_surface_is_the_mesh_of_the_export(self):
        mesh = self.vtk("mesh_t0.vtp")
        self.assertEqual(mesh.cells, [list(t) for t in self.export.visible_triangles])
        self.assertEqual(len(mesh.points), len(self.export.vertices))
        for got, vertex in zip(mesh.points, self.export.vertices):
            # The .mesh file holds six decimals.
            self.assertEqual(key(got), key(f"{v:.6f}" for v in vertex))

    def test_fields_are_those_of_the_output_files(self):
        mesh = self.vtk("mesh_t0.vtp")
        vertex_of = {key(p): i for i, p in enumerate(mesh.points)}
        at = mesh.point_array("activation_time")
        speed = mesh.point_array("speed")
        direction = mesh.point_array("direction")
        output_mesh = point_lines(self.output / f"LAT_mesh_p{self.n}.txt")
        timed = set()
        for tokens in output_mesh:
            i = vertex_of[key(tokens[:3])]
            timed.add(i)
            self.assertTrue(same(at[i], float32(tokens[3])) and same(speed[i], float32(tokens[5])),
                            f"vertex {i}: {at[i]}, {speed[i]} against {tokens}")
        self.assertEqual(len(timed), len(output_mesh))
        self.assertTrue(all(math.isnan(at[i]) for i in range(len(at)) if i not in timed))
        front = csv_rows(self.output / f"front_t0_p{self.n}.csv", skip_header=True)
        self.assertGreater(len(front), 0)
        for row in front:
            i = vertex_of[key(row[2:5])]
            self.assertEqual(direction[i], tuple(float32(v) for v in row[5:8]))

    def test_measured_points_keep_the_system_reference(self):
        rows = csv_rows(self.export.points, skip_header=True)
        annotated = [r for r in rows if float(r[5]) != -10000]
        points = self.vtk("points_t0.vtp")
        self.assertEqual(len(points.points), len(annotated))
        self.assertEqual(points.point_strings("name"), [r[0].strip() for r in annotated])
        offset = points.field_value("lat_offset_ms")
        self.assertAlmostEqual(offset, -self.export.earliest_lat, places=4)
        system = points.point_array("lat_system")
        self.assertEqual(list(system), [float32(r[5]) for r in annotated])
        analysed = points.point_array("lat_analysed")
        map_lats = [float(t[3]) for t in point_lines(self.root / "input" / "map.txt")]
        for got, lat in zip(analysed, map_lats):
            self.assertAlmostEqual(got, lat, places=3)
        record = json.loads((self.root / "input" / "import.json").read_text())
        self.assertEqual((record["points_kept"], record["lat_offset"]), (len(annotated), "auto"))
        self.assertEqual([p["name"] for p in record["points"]], [r[0].strip() for r in annotated])

    def test_loops_and_focal_arrows(self):
        nodes = [t[:3] for t in point_lines(self.output / f"LAT_p{self.n}.txt")]
        loop_rows = csv_rows(self.output / "result_loops_t0.csv")
        self.assertGreater(len(loop_rows), 0, "the fixture's reentry was not found")
        loops = self.vtk("loops_t0.vtp")
        self.assertEqual(len(loops.cells), len(loop_rows))
        self.assertEqual(loops.cell_array("amount"), [int(r[3]) for r in loop_rows])
        for cell, row in zip(loops.cells, loop_rows):
            ids = [int(v) for v in row[7::2]]
            self.assertEqual(cell[0], cell[-1])
            self.assertEqual([key(loops.points[p]) for p in cell[:-1]],
                             [key(nodes[i]) for i in ids])
        focal_rows = csv_rows(self.output / "result_focal_t0.csv")
        focal = self.vtk("focal_t0.vtp")
        self.assertEqual(len(focal.cells), len(focal_rows))
        for cell, row in zip(focal.cells, focal_rows):
            self.assertEqual(key(focal.points[cell[1]]), key(nodes[int(row[9])]))


class GeneratedTimeSeries(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="kavro-series-")
        cls.root = Path(cls.folder.name) / "case"
        run("generate_case", "--out", cls.root, "--series", 1, "--points", 200, "--cycles", 4,
            "--spacing", 2.5)
        options = (cls.root / "command.txt").read_text().split()
        run("kavro-engine", "--root", cls.root, *options)
        run("kavro-export", cls.root)
        cls.output = cls.root / "output"
        cls.n = int(options[options.index("--aop") + 1])

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_every_window_is_a_time_step(self):
        windows = sorted(int(p.stem[len("result_loops_t"):])
                         for p in self.output.glob("result_loops_t*.csv"))
        self.assertGreater(len(windows), 1)
        collection = ElementTree.parse(self.output / "vtk" / "results.pvd").getroot()
        steps = [(int(d.get("timestep")), d.get("file")) for d in collection.find("Collection")]
        self.assertEqual(steps, [(t, f"{stem}_t{t}.vtp") for t in windows
                                 for stem in ("mesh", "loops", "focal")])
        mesh_points = len(point_lines(self.root / "input" / f"LAT_mesh_p{self.n}.txt"))
        for t in windows:
            with self.subTest(window=t):
                mesh = PolyData(self.output / "vtk" / f"mesh_t{t}.vtp")
                self.assertEqual(len(mesh.points), mesh_points)
                self.assertEqual(mesh.point_array_names(), MESH_ARRAYS)
                vertex_of = {key(p): i for i, p in enumerate(mesh.points)}
                at = mesh.point_array("activation_time")
                front = csv_rows(self.output / f"front_t{t}_p{self.n}.csv", skip_header=True)
                for row in front:
                    self.assertEqual(at[vertex_of[key(row[2:5])]], float32(row[0]))
                self.assertEqual(sum(not math.isnan(v) for v in at), len(front))
                loops = PolyData(self.output / "vtk" / f"loops_t{t}.vtp")
                self.assertEqual(len(loops.cells),
                                 len(csv_rows(self.output / f"result_loops_t{t}.csv")))


class NarrowerSecondRun(unittest.TestCase):
    """A generated time series analysed twice, the second time over the first half of the
    windows: the export takes the windows of the last run only, and checks each file it reads
    against the engine's record."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="kavro-rerun-")
        cls.root = Path(cls.folder.name) / "case"
        run("generate_case", "--out", cls.root, "--series", 1, "--points", 200, "--cycles", 4,
            "--spacing", 2.5)
        options = (cls.root / "command.txt").read_text().split()
        cls.output = cls.root / "output"
        run("kavro-engine", "--root", cls.root, *options)
        wide = sorted(int(p.stem[len("result_loops_t"):])
                      for p in cls.output.glob("result_loops_t*.csv"))
        cls.windows = wide[:len(wide) // 2]
        # The last value of an option given twice is the one used.
        run("kavro-engine", "--root", cls.root, *options, "--end", cls.windows[-1])
        cls.report = run("kavro-export", cls.root)
        cls.started = json.loads((cls.output / "run.json").read_text())["started"]
        cls.stale = sorted(p.name for p in cls.output.iterdir()
                           if (t := re.search(r"_t(-?[0-9]+)[_.]", p.name))
                           and int(t.group(1)) not in cls.windows)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_only_the_windows_of_the_last_run_are_exported(self):
        self.assertGreater(len(self.windows), 1)
        self.assertGreater(len(self.stale), 2)
        lines = self.report.splitlines()
        self.assertEqual(lines[0], f"[INFO] Results of the run of {self.started} (complete)")
        self.assertIn(f"[WARNING] {len(self.stale)} result files in {self.output} are not of the "
                      f"run of {self.started} and left out ({self.stale[0]}, {self.stale[1]}, "
                      "...)", lines)
        collection = ElementTree.parse(self.output / "vtk" / "results.pvd").getroot()
        steps = sorted({int(d.get("timestep")) for d in collection.find("Collection")})
        self.assertEqual(steps, self.windows)
        self.assertEqual(sorted(int(p.stem[len("mesh_t"):])
                                for p in (self.output / "vtk").glob("mesh_t*.vtp")), self.windows)

    def test_a_mesh_file_cut_short_after_the_run_stops_the_export(self):
        with tempfile.TemporaryDirectory(prefix="kavro-rerun-cut-") as elsewhere:
            root = Path(elsewhere) / "case"
            shutil.copytree(self.root, root)
            mesh = next((root / "output").glob("LAT_mesh_p*.txt"))
            whole = mesh.read_bytes()
            cut = b"".join(whole.splitlines(keepends=True)[:10])
            mesh.write_bytes(cut)
            lines = whole.count(b"\n")
            done = run_status("kavro-export", root)
            self.assertEqual(done.returncode, 2, done.stdout)
            self.assertEqual(done.stdout.splitlines()[-1],
                             f"[ERROR] {mesh} has {len(cut)} bytes and 10 lines where the run "
                             f"record {root / 'output' / 'run.json'} gives {len(whole)} bytes and "
                             f"{lines} lines: it was changed after the run")


if __name__ == "__main__":
    unittest.main()
