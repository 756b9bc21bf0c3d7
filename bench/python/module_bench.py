#!/usr/bin/python3
"""Pages per second of the pdf2text Python module against the command line and against the
Python extractors a user would pick instead (pdfminer.six, pypdf, PyMuPDF from Debian).

    PYTHONPATH=build/python /usr/bin/python3 bench/python/module_bench.py [-n RUNS]
        [--peer-pages N] [--pdf2text build/bin/pdf2text] PDF...

For each document: the command line (`--stdout`, one worker and two), the module reading every
page with one thread and with two (the two share one document, taking chunks of pages in
turn, as the command line's workers do), and each peer on the first N pages (the peers
take minutes for a whole book), with the module on the same pages for the ratio. Every
figure is the best of RUNS runs: the machine is shared, and the best run is the one least
disturbed by others. Where other work keeps the processors busy, wall-clock rates say more
about the machine than about the code: the processor time (user + system, all threads, the
command line's as a child process) is printed beside them, as pages per processor-second.
"""
import argparse
import os
import resource
import subprocess
import threading
import time

import pdf2text

CHUNK = 8


def cpu_seconds():
    own = resource.getrusage(resource.RUSAGE_SELF)
    children = resource.getrusage(resource.RUSAGE_CHILDREN)
    return own.ru_utime + own.ru_stime + children.ru_utime + children.ru_stime


def best(runs, fn):
    """The shortest wall-clock and the smallest processor time of the runs, in seconds."""
    walls, cpus = [], []
    for _ in range(runs):
        cpu, start = cpu_seconds(), time.perf_counter()
        fn()
        walls.append(time.perf_counter() - start)
        cpus.append(cpu_seconds() - cpu)
    return min(walls), min(cpus)


def rates(n, measured):
    wall, cpu = measured
    return n / wall, n / max(cpu, 1e-9)


def module_pages(path, first, last, threads):
    with pdf2text.open(path) as doc:
        chunks = [(p, min(p + CHUNK - 1, last)) for p in range(first, last + 1, CHUNK)]

        def work(mine):
            for a, b in mine:
                for _ in doc.pages(a, b):
                    pass

        if threads == 1:
            work(chunks)
            return
        workers = [threading.Thread(target=work, args=(chunks[i::threads],))
                   for i in range(threads)]
        for w in workers:
            w.start()
        for w in workers:
            w.join()


def cli(binary, path, jobs):
    subprocess.run([binary, "--stdout", "-q", "-j", str(jobs), path],
                   stdout=subprocess.DEVNULL, check=False)


def pdfminer_pages(path, pages):
    from pdfminer.high_level import extract_text

    extract_text(path, page_numbers=list(range(pages)))


def pypdf_pages(path, pages):
    import pypdf

    reader = pypdf.PdfReader(path)
    for i in range(pages):
        reader.pages[i].extract_text()


def pymupdf_pages(path, pages):
    import fitz

    with fitz.open(path) as doc:
        for i in range(pages):
            doc[i].get_text()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("-n", "--runs", type=int, default=3)
    ap.add_argument("--peer-pages", type=int, default=100)
    ap.add_argument("--pdf2text", default="build/bin/pdf2text")
    ap.add_argument("pdfs", nargs="+")
    args = ap.parse_args()

    print("Pages per second, wall clock (and per processor-second):")
    print()
    print("| document | pages | CLI -j1 | module 1 thread | module/CLI | CLI -j2 | "
          "module 2 threads | 2 threads / 1 |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    peers_rows = []
    for path in args.pdfs:
        name = os.path.splitext(os.path.basename(path))[0]
        with pdf2text.open(path) as doc:
            n = doc.page_count
        c1 = rates(n, best(args.runs, lambda: cli(args.pdf2text, path, 1)))
        m1 = rates(n, best(args.runs, lambda: module_pages(path, 1, n, 1)))
        c2 = rates(n, best(args.runs, lambda: cli(args.pdf2text, path, 2)))
        m2 = rates(n, best(args.runs, lambda: module_pages(path, 1, n, 2)))
        print("| %s | %d | %.0f (%.0f) | %.0f (%.0f) | %.2f (%.2f) | %.0f (%.0f) | %.0f (%.0f) "
              "| %.2f |" % (name, n, *c1, *m1, m1[0] / c1[0], m1[1] / c1[1], *c2, *m2,
                             m2[0] / m1[0]))

        k = min(n, args.peer_pages)
        row = [name, k, rates(k, best(args.runs, lambda: module_pages(path, 1, k, 1)))]
        for peer in (pdfminer_pages, pypdf_pages, pymupdf_pages):
            try:
                runs = 1 if peer is pdfminer_pages else args.runs
                row.append(rates(k, best(runs, lambda: peer(path, k))))
            except Exception as e:  # noqa: BLE001 - a peer that fails is reported, not fatal
                row.append("failed: %s" % type(e).__name__)
        peers_rows.append(row)

    print()
    print("The first pages of each document, opening it included: pages per second, wall "
          "clock (and per processor-second):")
    print()
    print("| document | pages | module 1 thread | pdfminer.six | pypdf | PyMuPDF | "
          "ahead of the fastest peer |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for name, k, ours, *peers in peers_rows:
        numbers = [p for p in peers if isinstance(p, tuple)]
        cells = ["%.1f (%.1f)" % p if isinstance(p, tuple) else p for p in peers]
        lead = "-"
        if numbers:
            lead = "%.1fx (%.1fx)" % (ours[0] / max(p[0] for p in numbers),
                                      ours[1] / max(p[1] for p in numbers))
        print("| %s | %d | %.0f (%.0f) | %s | %s |" % (name, k, *ours, " | ".join(cells), lead))


if __name__ == "__main__":
    main()
