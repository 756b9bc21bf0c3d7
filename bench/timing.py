#!/usr/bin/env python3
"""The timing half of bench/run-bench: runs each tool on each file (one warm-up round, then
RUNS rounds, each over every file and tool, so that drift of a shared machine hits them alike),
and prints the median wall time as pages per second, our ratio to the fastest peer with one and
with two workers, our peak resident memory, the 1,000 -> 2,000 page scaling and the bare
inflate floor of the page content streams, timed in the same rounds as the tools.

The floor is timed two ways. As a command (bench/floor, given the streams' raw bytes): started,
reading and inflating as a converter must, so that its wall time and the tools' are alike; the
ratios in the table are against it. And inside this script, the bytes already in memory: no
process start, no read, the lower figure; the ratios against it are printed under the table."""
import argparse
import base64
import json
import os
import statistics
import struct
import subprocess
import tempfile
import time
import zlib

GNU_TIME = "/usr/bin/time"


def run_once(cmd, measure_rss):
    """Wall seconds, peak resident MiB of the command itself (through GNU time: a Python
    parent's own high-water mark would leak into ru_maxrss of its child) and exit code."""
    rss = 0.0
    if measure_rss:
        with tempfile.NamedTemporaryFile(mode="r") as out:
            start = time.perf_counter()
            code = subprocess.call([GNU_TIME, "-f", "%M", "-o", out.name] + cmd,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wall = time.perf_counter() - start
            try:
                rss = int(out.read().strip().splitlines()[-1]) / 1024.0
            except (ValueError, IndexError):
                rss = 0.0
        return wall, rss, code
    start = time.perf_counter()
    code = subprocess.call(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start, rss, code


def page_count(path):
    out = subprocess.run(["qpdf", "--show-npages", path], capture_output=True, text=True)
    try:
        return int(out.stdout.strip())
    except ValueError:
        return 0


def floor_pieces(path):
    """The raw bytes of the Flate content streams of every page (qpdf locates them), located
    once, before the rounds."""
    out = subprocess.run(["qpdf", "--json=2", "--json-key=pages", "--json-key=qpdf",
                          "--decode-level=none", "--json-stream-data=inline", path],
                         capture_output=True)
    try:
        doc = json.loads(out.stdout)
    except ValueError:
        return []
    objects = doc["qpdf"][1]
    pieces = []
    for page in doc["pages"]:
        for ref in page["contents"]:
            stream = objects.get("obj:" + ref, {}).get("stream", {})
            filters = stream.get("dict", {}).get("/Filter")
            if filters == "/FlateDecode" or filters == ["/FlateDecode"]:
                pieces.append(base64.b64decode(stream.get("data", "")))
    return pieces


def inflate_once(pieces):
    """Seconds to inflate the pieces once: the least any converter must spend on the
    document."""
    start = time.perf_counter()
    for p in pieces:
        try:
            zlib.decompressobj().decompress(p)
        except zlib.error:
            pass
    return time.perf_counter() - start


def write_pieces(pieces, path):
    """The pieces for the floor command: each behind its length, four bytes little-endian."""
    with open(path, "wb") as out:
        for p in pieces:
            out.write(struct.pack("<I", len(p)))
            out.write(p)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--pdf2text", required=True)
    ap.add_argument("--floor", required=True, help="the inflate-floor command (bench/floor)")
    ap.add_argument("files", nargs="+")
    a = ap.parse_args()
    ours = ["pdf2text-j1", "pdf2text-j2"]
    tools = {
        "pdf2text-j1": lambda f: [a.pdf2text, "-j", "1", "--stdout", f],
        "pdf2text-j2": lambda f: [a.pdf2text, "-j", "2", "--stdout", f],
        "pdftotext": lambda f: ["pdftotext", "-raw", f, "-"],
        "mutool": lambda f: ["mutool", "draw", "-q", "-F", "txt", "-o", "-", f],
    }
    times_of = {}
    floor_lines = []
    ratio_lines = []
    print("%-30s %5s %8s %8s %9s %7s %6s %6s %6s %6s %6s %6s" % (
        "document", "pages", "ours-j1", "ours-j2", "pdftotext", "mutool", "r-j1", "r-j2",
        "MB-j1", "MB-j2", "fl-j1", "fl-j2"))
    # Every round goes over every document, so that a slower spell of the shared machine
    # weighs on all of them alike: the scaling compares two documents, and the ratios a tool
    # with the floor, each measured in the same minute.
    docs = []
    with tempfile.TemporaryDirectory() as tmp:
        for n, f in enumerate(a.files):
            pieces = floor_pieces(f)
            piece_file = os.path.join(tmp, "%d.pieces" % n)
            write_pieces(pieces, piece_file)
            docs.append({"file": f, "pages": page_count(f), "pieces": pieces,
                         "piece_file": piece_file, "times": {t: [] for t in tools},
                         "rss": {t: 0.0 for t in ours}, "codes": set(), "floors": [],
                         "floor_cmds": []})
        for r in range(a.runs + 1):
            for d in docs:
                f = d["file"]
                for t, mk in tools.items():
                    wall, mb, code = run_once(mk(f), t in ours and r == 1)
                    if r == 0:
                        continue  # warm-up
                    d["times"][t].append(wall)
                    if t in ours:
                        d["rss"][t] = max(d["rss"][t], mb)
                        d["codes"].add(code)
                wall, _, _ = run_once([a.floor, d["piece_file"]], False)
                took = inflate_once(d["pieces"])
                if r > 0 and d["pieces"]:
                    d["floor_cmds"].append(wall)
                    d["floors"].append(took)
    for d in docs:
        f, pages, times, rss, codes = d["file"], d["pages"], d["times"], d["rss"], d["codes"]
        floors, floor_cmds = d["floors"], d["floor_cmds"]
        med = {t: statistics.median(v) for t, v in times.items()}
        pps = {t: pages / med[t] if med[t] > 0 else 0 for t in tools}
        fastest_peer = max(pps["pdftotext"], pps["mutool"])
        ratio = {t: pps[t] / fastest_peer if fastest_peer else 0 for t in ours}
        floor = statistics.median(floor_cmds) if floor_cmds else 0.0
        inner = statistics.median(floors) if floors else 0.0
        times_of[os.path.basename(f)] = med
        print("%-30s %5d %8.0f %8.0f %9.0f %7.0f %5.2fx %5.2fx %6.1f %6.1f %5.1fx %5.1fx%s" % (
            os.path.basename(f)[:30], pages, pps["pdf2text-j1"], pps["pdf2text-j2"],
            pps["pdftotext"], pps["mutool"], ratio["pdf2text-j1"], ratio["pdf2text-j2"],
            rss["pdf2text-j1"], rss["pdf2text-j2"],
            med["pdf2text-j1"] / floor if floor > 0 else 0,
            med["pdf2text-j2"] / floor if floor > 0 else 0,
            "" if codes <= {0} else "  (pdf2text exit %s)" % sorted(codes)))
        ratio_lines.append("ratios %s: one worker %.2fx pdftotext, %.2fx mutool; two workers "
                           "%.2fx pdftotext, %.2fx mutool; two workers against one %.2fx" % (
                               os.path.basename(f)[:30],
                               *(pps[t] / pps[p] if pps[p] else 0
                                 for t in ours for p in ("pdftotext", "mutool")),
                               pps["pdf2text-j2"] / pps["pdf2text-j1"] if pps["pdf2text-j1"] else 0))
        floor_lines.append("floor %s: command %.2f ms (best %.2f); in-process %.2f ms (best %.2f), "
                           "ours against it %.1fx (j1) / %.1fx (j2)" % (
                               os.path.basename(f)[:30], floor * 1000,
                               min(floor_cmds) * 1000 if floor_cmds else 0, inner * 1000,
                               min(floors) * 1000 if floors else 0,
                               med["pdf2text-j1"] / inner if inner > 0 else 0,
                               med["pdf2text-j2"] / inner if inner > 0 else 0))
    print("(pages/s from the median wall time of %d runs; r = ours / fastest peer; MB = our peak "
          "resident memory; fl = our time / the floor command's, a bare zlib inflate of the "
          "page content streams, its median over the same rounds)" % a.runs)
    for line in ratio_lines + floor_lines:
        print(line)
    for kind in ("text-%d.pdf", "text-%d-objstm.pdf"):
        t1, t2 = times_of.get(kind % 1000), times_of.get(kind % 2000)
        if t1 and t2:
            print("scaling %s: 2,000 pages take %.2fx (j1) / %.2fx (j2) the time of 1,000" % (
                kind % 1000, t2["pdf2text-j1"] / t1["pdf2text-j1"],
                t2["pdf2text-j2"] / t1["pdf2text-j2"]))


if __name__ == "__main__":
    main()
