"""The reader of summary.json on the engine's own summaries (tests/data/summary), which the
C++ reader's tests read too."""

import json
import math
import tempfile
import unittest
from pathlib import Path

import support  # noqa: F401  (makes the front end importable)
from kavro_frontend.summary import SummaryError, read_summary

SUMMARIES = support.REPO / "tests" / "data" / "summary"


class ReadSummary(unittest.TestCase):
    def test_a_single_map_gives_its_answer_ranks_and_cycles_at_its_time(self):
        cases = {"focal.json": ("focal", "Focal source at ("),
                 "reentry.json": ("circuit", "Reentrant circuit around (")}
        for name, (kind, words) in cases.items():
            with self.subTest(name):
                summary = read_summary(SUMMARIES / name)
                raw = json.loads((SUMMARIES / name).read_text())
                self.assertEqual(summary.warnings, [])
                self.assertTrue(summary.single_map)
                found = summary.at(0)
                self.assertTrue(found.fields)
                top = found.top_source
                self.assertEqual((top.rank, top.kind), (1, kind))
                self.assertEqual(top.position, (raw["top_source"]["x"], raw["top_source"]["y"],
                                                raw["top_source"]["z"]))
                self.assertTrue(found.answer.startswith(
                    words + ", ".join(f"{c:.1f}" for c in top.position) + ") mm"))
                self.assertEqual(found.cycle_length_ms, raw["fields"]["cycle_length_ms"])
                for k, loop in enumerate(found.loops):
                    self.assertEqual(loop.cycle_ms, raw["settings"]["period"])
                    if loop.rank is not None:
                        source = found.sources[loop.rank - 1]
                        self.assertEqual((source.kind, source.loop), ("circuit", k))
                        self.assertEqual(len(source.path), len(loop.nodes))
                self.assertEqual(any(loop.rank for loop in found.loops), kind == "circuit")

    def test_a_time_series_has_the_findings_of_each_window(self):
        summary = read_summary(SUMMARIES / "series.json")
        self.assertFalse(summary.single_map)
        self.assertEqual([t.time for t in summary.times], [0, 55, 110])
        for found in summary.times:
            with self.subTest(found.time):
                self.assertTrue(found.fields)
                self.assertEqual(found.top_source.kind, "circuit")
                self.assertIn("cycle", found.answer)
                cycles = [loop.cycle_ms for loop in found.loops]
                self.assertTrue(all(200 < c < 240 for c in cycles), cycles)

    def test_the_offset_of_an_import_and_an_older_schema(self):
        imported = read_summary(SUMMARIES / "focal-imported.json")
        self.assertEqual(imported.lat_offset_ms, 208)
        self.assertIn("ms on the mapping system", imported.at(0).answer)
        self.assertIsNone(read_summary(SUMMARIES / "focal.json").lat_offset_ms)

        old = read_summary(SUMMARIES / "focal-schema1.json")
        self.assertEqual(len(old.warnings), 1)
        self.assertIn("older version", old.warnings[0])
        found = old.at(0)
        self.assertIsNone(found.answer)
        self.assertEqual(found.top_source.kind, "focal")
        self.assertIsNone(old.lat_offset_ms)
        self.assertTrue(math.isfinite(found.top_source.score))

    def test_what_is_not_a_summary_is_refused_with_its_file(self):
        cases = {"not JSON": "{", "another schema": '{"schema": 3, "times": []}',
                 "no times": '{"schema": 2}',
                 "a time without its time": '{"schema": 2, "times": [{"loops": []}]}',
                 "nested too deeply": "[" * 100000 + "]" * 100000}
        with tempfile.TemporaryDirectory() as folder:
            for name, text in cases.items():
                with self.subTest(name):
                    path = Path(folder) / "summary.json"
                    path.write_text(text)
                    with self.assertRaises(SummaryError) as caught:
                        read_summary(path)
                    self.assertIn(str(path), str(caught.exception))


if __name__ == "__main__":
    unittest.main()
