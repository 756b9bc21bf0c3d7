"""The Dask example on a local cluster of two workers: the same files as the command line."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from helpers import PDF2TEXT, SOURCE, fixture, tree


INPUTS = {".": ["three-pages.pdf"], "sub": ["accents.pdf", "not-a-pdf.pdf"]}


def convert_folder(tmp, script, env=None):
    """Runs script over a folder of the fixtures on two local workers; its exit status and
    its summary by file name."""
    for rel, names in INPUTS.items():
        os.makedirs(os.path.join(tmp, "in", rel), exist_ok=True)
        for name in names:
            shutil.copy(fixture("cli", name), os.path.join(tmp, "in", rel, name))
    summary = os.path.join(tmp, "summary.jsonl")
    run = subprocess.run(
        [sys.executable, script, os.path.join(tmp, "in"), os.path.join(tmp, "dask"),
         "--workers", "2", "--summary", summary],
        capture_output=True, text=True, timeout=600, env=dict(os.environ, **(env or {})),
        cwd=os.path.dirname(os.path.abspath(__file__)))
    with open(summary, encoding="utf-8") as f:
        return run, {os.path.basename(r["file"]): r for r in map(json.loads, f)}


def cli_tree(tmp):
    for rel, names in INPUTS.items():
        subprocess.run([PDF2TEXT, "-q", "-o", os.path.join(tmp, "cli", rel)] +
                       [os.path.join(tmp, "in", rel, n) for n in names],
                       stderr=subprocess.DEVNULL, check=False)
    return tree(os.path.join(tmp, "cli"))


class DaskExample(unittest.TestCase):
    def test_folder_converts_as_the_command_line_does(self):
        with tempfile.TemporaryDirectory() as tmp:
            run, results = convert_folder(tmp, os.path.join(SOURCE, "examples", "dask_convert.py"))
            # not-a-pdf.pdf fails, and only it.
            self.assertEqual(run.returncode, 1, run.stderr)
            self.assertEqual(sorted(results), ["accents.pdf", "not-a-pdf.pdf", "three-pages.pdf"])
            self.assertEqual(results["not-a-pdf.pdf"]["error"]["code"], 401)
            self.assertEqual(results["three-pages.pdf"]["pages_written"], 3)
            self.assertIsNone(results["accents.pdf"]["error"])

            expected = cli_tree(tmp)
            self.assertIn(os.path.join("sub", "accents", "2.txt"), expected)
            self.assertEqual(tree(os.path.join(tmp, "dask")), expected)

    def test_a_lost_worker_costs_one_retry_then_the_file(self):
        driver = os.path.join(os.path.dirname(os.path.abspath(__file__)), "dask_lost_worker.py")
        for twice in (False, True):
            with self.subTest(twice=twice), tempfile.TemporaryDirectory() as tmp:
                env = {"LOSE_WORKER_ON": "three-pages.pdf", "LOSE_WORKER_MARKS": tmp}
                if twice:
                    env["LOSE_WORKER_TWICE"] = "1"
                run, results = convert_folder(tmp, driver, env)
                self.assertEqual(sorted(results), ["accents.pdf", "not-a-pdf.pdf",
                                                   "three-pages.pdf"], run.stderr)
                expected = cli_tree(tmp)
                lost = results["three-pages.pdf"]
                if twice:
                    self.assertIn("worker lost twice", lost["error"]["message"])
                    expected = {k: v for k, v in expected.items()
                                if not k.startswith("three-pages")}
                else:
                    self.assertEqual(lost["pages_written"], 3)
                # Every other file converted once, into the folder the command line uses.
                self.assertEqual(tree(os.path.join(tmp, "dask")), expected)


if __name__ == "__main__":
    unittest.main()
