#!/usr/bin/python3
"""Converts every PDF under a folder tree on a Dask cluster, one task per file.

    examples/dask_convert.py INPUT_DIR OUTPUT_DIR [--scheduler ADDRESS] [--workers N]
                             [--password PW] [--encoding ENC] [--summary FILE]

Each PDF goes where the command line would put it, with the folders of the input tree kept:
INPUT_DIR/a/b/report.pdf becomes OUTPUT_DIR/a/b/report/1.txt, 2.txt, ... Without --scheduler
a local cluster of N worker processes (default: one per processor) does the work; with one,
the workers of that cluster, which must see INPUT_DIR and OUTPUT_DIR under the same paths and
import pdf2text. A JSON Lines summary, one object per file as `pdf2text --json` gives it, goes
to standard output (or --summary FILE) as the files finish. A task whose worker is lost is
run once more; a file that fails again, or fails to convert, is listed with its error and the
others go on. The exit status is 1 when any file failed.
"""
import argparse
import glob
import json
import os
import shutil
import sys
from concurrent.futures import CancelledError

import dask
from dask.distributed import Client, KilledWorker, LocalCluster, as_completed

# A worker lost in the middle of a task fails that task at once, and we run it once more
# ourselves; left at Dask's default, the scheduler would run it up to three more times.
LOCAL_CONFIG = {"distributed.scheduler.allowed-failures": 0}


def find_pdfs(root):
    """Every file under root whose name ends in .pdf, in a stable order."""
    found = []
    for folder, dirs, names in os.walk(root):
        dirs.sort()
        found.extend(os.path.join(folder, n) for n in sorted(names) if n.lower().endswith(".pdf"))
    return found


def folder_for(path, parent, taken):
    """The new sub-folder the command line would make for path in parent: the file name
    without its last four characters, trimmed of spaces and control characters, then "_1",
    "_2", ... while that exists. Chosen once, before any task runs, and handed to the task:
    a task run again after its worker was lost then rewrites its own folder instead of
    taking the next free name (a finished task's result can be lost with its worker too)."""
    name = os.path.basename(path)
    name = name[:-4] if len(name) > 4 else ""
    base = (os.path.join(parent, "") + name).strip("".join(map(chr, range(33))))
    candidate, n = base, 1
    while candidate in taken or os.path.isdir(candidate):
        candidate, n = "%s_%d" % (base, n), n + 1
    taken.add(candidate)
    return candidate


def convert_one(path, target, encoding, password):
    """The task: one file through the module, on a worker, into the folder target; its
    result as `pdf2text --json` reports it."""
    import tempfile

    import pdf2text

    parent = os.path.dirname(target)
    os.makedirs(parent, exist_ok=True)
    staging = tempfile.mkdtemp(prefix=".dask-convert-", dir=parent)
    try:
        # One page at a time per task: the cluster's parallelism is across files.
        result = pdf2text.convert([path], staging, encoding=encoding, password=password,
                                  jobs=1)[0]
        if result["output_dir"]:
            if os.path.isdir(target):
                shutil.rmtree(target)  # an earlier run of this very task
            os.rename(result["output_dir"], target)
            result["output_dir"] = target
        return result
    finally:
        shutil.rmtree(staging, ignore_errors=True)


def failure(path, reason):
    return {"file": path, "output_dir": None, "pages_written": 0, "failed_pages": [],
            "error": {"code": None, "message": reason}}


def run(client, pdfs, input_dir, output_dir, args, out):
    taken = set()
    targets = {}
    for path in pdfs:
        rel = os.path.relpath(os.path.dirname(path), input_dir)
        targets[path] = folder_for(path, os.path.normpath(os.path.join(output_dir, rel)), taken)

    def submit(path):
        # pure=False: a retry is a new task, not the failed one looked up again.
        future = client.submit(convert_one, path, targets[path], args.encoding, args.password,
                               pure=False)
        pending[future] = (path, 1)
        return future

    pending = {}
    queue = as_completed([submit(p) for p in pdfs])
    failed = 0
    for future in queue:
        path, attempt = pending.pop(future)
        try:
            result = future.result()
        except (KilledWorker, CancelledError, OSError) as e:
            # The worker went away (killed, out of memory, machine lost): once more.
            if attempt == 1:
                retry = submit(path)
                pending[retry] = (path, 2)
                queue.add(retry)
                continue
            result = failure(path, "worker lost twice: %s" % e)
        except Exception as e:  # noqa: BLE001 - any other failure is this file's alone
            result = failure(path, "%s: %s" % (type(e).__name__, e))
        if result.get("error") or result.get("failed_pages"):
            failed += 1
        out.write(json.dumps(result, ensure_ascii=False) + "\n")
        out.flush()
    # What the tasks of lost workers left half written.
    for parent in {os.path.dirname(t) for t in targets.values()}:
        for leftover in glob.glob(os.path.join(glob.escape(parent), ".dask-convert-*")):
            shutil.rmtree(leftover, ignore_errors=True)
    return failed


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("input_dir")
    parser.add_argument("output_dir")
    parser.add_argument("--scheduler", help="address of a running Dask scheduler")
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 1,
                        help="worker processes of the local cluster (without --scheduler)")
    parser.add_argument("--password", help="password for encrypted files")
    parser.add_argument("--encoding", default="utf8",
                        choices=["utf8", "unicode", "unicode-be", "ansi"])
    parser.add_argument("--summary", help="write the JSON Lines summary here")
    args = parser.parse_args(argv)

    input_dir = os.path.abspath(args.input_dir)
    output_dir = os.path.abspath(args.output_dir)
    pdfs = find_pdfs(input_dir)
    out = open(args.summary, "w", encoding="utf-8") if args.summary else sys.stdout
    try:
        if args.scheduler:
            with Client(args.scheduler) as client:
                failed = run(client, pdfs, input_dir, output_dir, args, out)
        else:
            with dask.config.set(LOCAL_CONFIG), \
                    LocalCluster(n_workers=args.workers, threads_per_worker=1,
                                 processes=True, dashboard_address=None) as cluster, \
                    Client(cluster) as client:
                failed = run(client, pdfs, input_dir, output_dir, args, out)
    finally:
        if out is not sys.stdout:
            out.close()
    print("%d files, %d failed" % (len(pdfs), failed), file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
