"""The Dask example on a local cluster of two workers: the same files as the command line."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from helpers import PDF2TEXT, SOURCE, fixture, tree


class DaskExample(unittest.TestCase):
    def test_folder_converts_as_the_command_line_does(self):
        with tempfile.TemporaryDirectory() as tmp:
            inputs = {
                ".": ["three-pages.pdf"],
                "sub": ["accents.pdf", "not-a-pdf.pdf"],
            }
            for rel, names in inputs.items():
                os.makedirs(os.path.join(tmp, "in", rel), exist_ok=True)
                for name in names:
                    shutil.copy(fixture("cli", name), os.path.join(tmp, "in", rel, name))
            summary = os.path.join(tmp, "summary.jsonl")
            run = subprocess.run(
                [sys.executable, os.path.join(SOURCE, "examples", "dask_convert.py"),
                 os.path.join(tmp, "in"), os.path.join(tmp, "dask"), "--workers", "2",
                 "--summary", summary],
                capture_output=True, text=True, timeout=600)
            # not-a-pdf.pdf fails, and only it.
            self.assertEqual(run.returncode, 1, run.stderr)
            with open(summary, encoding="utf-8") as f:
                results = {os.path.basename(r["file"]): r for r in map(json.loads, f)}
            self.assertEqual(sorted(results), ["accents.pdf", "not-a-pdf.pdf", "three-pages.pdf"])
            self.assertEqual(results["not-a-pdf.pdf"]["error"]["code"], 401)
            self.assertEqual(results["three-pages.pdf"]["pages_written"], 3)
            self.assertIsNone(results["accents.pdf"]["error"])

            for rel, names in inputs.items():
                subprocess.run([PDF2TEXT, "-q", "-o", os.path.join(tmp, "cli", rel)] +
                               [os.path.join(tmp, "in", rel, n) for n in names],
                               stderr=subprocess.DEVNULL, check=False)
            expected = tree(os.path.join(tmp, "cli"))
            self.assertIn(os.path.join("sub", "accents", "2.txt"), expected)
            self.assertEqual(tree(os.path.join(tmp, "dask")), expected)


if __name__ == "__main__":
    unittest.main()
