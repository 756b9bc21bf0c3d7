#!/usr/bin/env python3
"""The timing half of bench/run-bench: runs each tool on each file in turn (one warm-up, then
RUNS rounds, the tools interleaved so that drift of a shared machine hits them alike), and
prints the median wall time as pages per second, our ratio to the fastest peer, our peak
resident memory, the 1,000 -> 2,000 page scaling and the bare inflate floor."""
import argparse
import os
import re
import statistics
import subprocess
import time
import zlib


def run_once(cmd):
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    return wall, usage.ru_maxrss / 1024.0, proc.returncode


def page_count(path):
    out = subprocess.run(["qpdf", "--show-npages", path], capture_output=True, text=True)
    try:
        return int(out.stdout.strip())
    except ValueError:
        return 0


STREAM = re.compile(rb"/FlateDecode[^>]*>>\s*stream\r?\n|/Filter\s*\[\s*/FlateDecode\s*\][^>]*>>\s*stream\r?\n")


def inflate_floor(path):
    """Seconds to inflate every Flate stream of the file (fonts and images included, so an
    upper bound of the content streams' share), bytes located beforehand."""
    data = open(path, "rb").read()
    pieces = []
    for m in STREAM.finditer(data):
        end = data.find(b"endstream", m.end())
        if end > 0:
            pieces.append(data[m.end():end])
    start = time.perf_counter()
    for p in pieces:
        try:
            zlib.decompressobj().decompress(p)
        except zlib.error:
            pass
    return time.perf_counter() - start


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--pdf2text", required=True)
    ap.add_argument("files", nargs="+")
    a = ap.parse_args()
    tools = {
        "pdf2text": lambda f: [a.pdf2text, "--stdout", f],
        "pdftotext": lambda f: ["pdftotext", "-raw", f, "-"],
        "mutool": lambda f: ["mutool", "draw", "-q", "-F", "txt", "-o", "-", f],
    }
    ours_time = {}
    print("%-34s %6s %10s %10s %10s %7s %8s %8s" % ("document", "pages", "pdf2text", "pdftotext",
                                                     "mutool", "ratio", "ourMB", "floor×"))
    for f in a.files:
        pages = page_count(f)
        times = {t: [] for t in tools}
        rss = 0.0
        codes = set()
        for r in range(a.runs + 1):
            for t, mk in tools.items():
                wall, mb, code = run_once(mk(f))
                if r == 0:
                    continue  # warm-up
                times[t].append(wall)
                if t == "pdf2text":
                    rss = max(rss, mb)
                    codes.add(code)
        med = {t: statistics.median(v) for t, v in times.items()}
        pps = {t: pages / med[t] if med[t] > 0 else 0 for t in tools}
        fastest_peer = max(pps["pdftotext"], pps["mutool"])
        ratio = pps["pdf2text"] / fastest_peer if fastest_peer else 0
        floor = inflate_floor(f)
        ours_time[os.path.basename(f)] = med["pdf2text"]
        print("%-34s %6d %10.0f %10.0f %10.0f %6.2fx %8.1f %7.1fx%s" % (
            os.path.basename(f)[:34], pages, pps["pdf2text"], pps["pdftotext"], pps["mutool"], ratio,
            rss, med["pdf2text"] / floor if floor > 0 else 0,
            "" if codes <= {0} else "  (pdf2text exit %s)" % sorted(codes)))
    print("(pages/s from the median wall time of %d runs; ratio = pdf2text / fastest peer; "
          "floor× = our time / bare inflate of the Flate streams)" % a.runs)
    for kind in ("text-%d.pdf", "text-%d-objstm.pdf"):
        t1, t2 = ours_time.get(kind % 1000), ours_time.get(kind % 2000)
        if t1 and t2:
            print("scaling %s: 2,000 pages take %.2fx the time of 1,000" % (kind % 1000, t2 / t1))


if __name__ == "__main__":
    main()
