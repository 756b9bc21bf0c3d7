#!/usr/bin/env python3
"""The measuring half of bench/run-memory: runs pdf2text once per file in each of two modes,
`--stdout` (the page path: direct-access reader, content, fonts, text) and `--info` (the
whole-document loader), and prints per file the exit code, wall time and peak resident memory
(pdf2text's own ru_maxrss, through GNU time) of each, and whether both stay under the memory limit.

A run that outlives the time limit is killed and reported as a hang. A run whose resident set
passes the guard (well above the limit) is killed too, so that a runaway file cannot take the
shared machine's memory; it counts as an offender with the figure it had reached. Exits 1 when
any run is over the limit, hangs or dies by a signal, else 0."""
import argparse
import csv
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

MODES = ("stdout", "info")
TIME = "/usr/bin/time"  # GNU time (Debian package "time")


def hwm_kb(pid):
    """Peak resident set so far (VmHWM) of a running process, 0 once it is gone."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except (OSError, ValueError):
        pass
    return 0


def children(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(c) for c in f.read().split()]
    except (OSError, ValueError):
        return []


def drain(pipe, sink):
    """Keeps the head of what the child writes and discards the rest, so a child that writes
    without end neither blocks on a full pipe nor fills our memory."""
    head = b""
    while True:
        chunk = pipe.read(65536)
        if not chunk:
            break
        if len(head) < 4096:
            head += chunk[:4096 - len(head)]
    sink["head"] = head


def run(cmd, timeout, guard_kb, tmp):
    """One run: (exit code or None, wall seconds, peak RSS in KiB, outcome, first stderr
    line). Outcome is "ok", "hang" or "killed" (over the guard)."""
    # The figure comes from GNU time, not from our own wait4: Linux carries the high-water
    # mark of the process that spawned the child over into the child's ru_maxrss, so every
    # run would read at least this Python's 14 MiB. time is a small program, and it reports
    # pdf2text's own figure.
    report = os.path.join(tmp, "maxrss")
    if os.path.exists(report):
        os.unlink(report)
    start = time.perf_counter()
    # Own process group, so a kill reaches pdf2text under time; standard input is not a
    # terminal, so pdf2text never stops to ask for a password.
    proc = subprocess.Popen([TIME, "-q", "-f", "%M", "-o", report] + cmd,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, start_new_session=True)
    err = {}
    reader = threading.Thread(target=drain, args=(proc.stderr, err))
    reader.start()
    outcome = "ok"
    peak_seen = 0
    while True:
        pid, status, _ = os.wait4(proc.pid, os.WNOHANG)
        if pid == proc.pid:
            break
        wall = time.perf_counter() - start
        for child in children(proc.pid):
            peak_seen = max(peak_seen, hwm_kb(child))
        if outcome == "ok" and wall > timeout:
            outcome = "hang"
        elif outcome == "ok" and peak_seen > guard_kb:
            outcome = "killed"
        if outcome != "ok":
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            pid, status, _ = os.wait4(proc.pid, 0)
            break
        time.sleep(0.02)
    wall = time.perf_counter() - start
    reader.join()
    code = os.waitstatus_to_exitcode(status) if outcome == "ok" else None
    # A killed run leaves no report; then the last sample stands for its peak.
    peak = peak_seen
    try:
        with open(report) as f:
            peak = max(peak, int(f.read().split()[-1]))
    except (OSError, ValueError, IndexError):
        pass
    first_err = err.get("head", b"").decode("utf-8", "replace").strip().splitlines()
    return code, wall, peak, outcome, first_err[0] if first_err else ""


def load_passwords(manifest):
    """Corpus id -> password to pass: the user password where the manifest knows it, else the
    owner password; nothing for unencrypted files and for the empty password (pdf2text tries
    the empty one by itself)."""
    result = {}
    if not manifest or not os.path.isfile(manifest):
        return result
    with open(manifest, encoding="utf-8", newline="") as f:
        for row in csv.DictReader(f, delimiter="\t", quoting=csv.QUOTE_NONE):
            if row["encryption"] == "none":
                continue
            for pw in (row["user_password"], row["owner_password"]):
                if pw != "?":
                    if pw:
                        result[row["id"]] = pw
                    break
    return result


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--pdf2text", required=True)
    ap.add_argument("--manifest", help="corpus manifest.tsv, for the passwords of its files")
    ap.add_argument("--limit-mb", type=float, default=1024, help="peak RSS allowed (MiB)")
    ap.add_argument("--timeout", type=float, default=120, help="seconds before a run is a hang")
    ap.add_argument("--guard-mb", type=float, default=4096,
                    help="kill a run whose RSS passes this (MiB); it counts as an offender")
    ap.add_argument("--markdown", action="store_true", help="print the table as Markdown")
    ap.add_argument("files", nargs="+")
    a = ap.parse_args()
    passwords = load_passwords(a.manifest)
    limit_kb = a.limit_mb * 1024
    limit_text = "1 GiB" if a.limit_mb == 1024 else "%g MiB" % a.limit_mb
    md = a.markdown

    if md:
        print("| file | MB | page exit | page s | page peak MiB | info exit | info s "
              "| info peak MiB | under %s |" % limit_text)
        print("| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | --- |")
    else:
        print("%-36s %7s | %-24s | %-24s |" % ("", "", "--stdout (pages)", "--info (loader)"))
        print("%-36s %7s | %5s %8s %9s | %5s %8s %9s | %s" % (
            "file", "MB", "exit", "wall s", "peak MiB", "exit", "wall s", "peak MiB", "verdict"))

    worst = (0, "", "")
    offenders, hangs, crashes, notes = [], [], [], []
    with tempfile.TemporaryDirectory(prefix="run-memory-") as tmp:
        for path in a.files:
            name = os.path.basename(path)
            stem = os.path.splitext(name)[0]
            pw_args = []
            if stem in passwords:
                # Through a file: the process list would show a --password argument.
                pw_file = os.path.join(tmp, "pw")
                with open(pw_file, "w", encoding="utf-8") as f:
                    f.write(passwords[stem] + "\n")
                pw_args = ["--password-file", pw_file]
            cells = []
            verdict = "yes"
            for mode in MODES:
                cmd = [a.pdf2text, "-q", "--" + mode] + pw_args + [path]
                code, wall, peak_kb, outcome, err = run(
                    cmd, a.timeout, a.guard_mb * 1024, tmp)
                peak_mb = peak_kb / 1024.0
                if peak_kb > worst[0]:
                    worst = (peak_kb, name, mode)
                if outcome == "hang":
                    hangs.append("%s --%s: killed after %.0f s (peak %.1f MiB so far)"
                                 % (name, mode, wall, peak_mb))
                    verdict = "HANG"
                if peak_kb > limit_kb:
                    killed = ", killed at the guard" if outcome == "killed" else ""
                    offenders.append("%s --%s: %.1f MiB%s" % (name, mode, peak_mb, killed))
                    if verdict == "yes":
                        verdict = "NO"
                if code is not None and code > 128:
                    # time passes a death by signal on as 128 + the signal: a crash, which
                    # no input may cause, so it fails the run like a hang.
                    crashes.append("%s --%s: signal %d" % (name, mode, code - 128))
                    verdict = "CRASH"
                elif code not in (0, None) and err:
                    notes.append("%s --%s exit %d: %s" % (name, mode, code, err[:100]))
                exit_text = "kill" if code is None else str(code)
                cells.append((exit_text, wall, peak_mb))
            size_mb = os.path.getsize(path) / 1e6
            if md:
                print("| %s | %.2f | %s | %.2f | %.1f | %s | %.2f | %.1f | %s |" % (
                    name, size_mb, *cells[0], *cells[1], verdict))
            else:
                print("%-36s %7.2f | %5s %8.2f %9.1f | %5s %8.2f %9.1f | %s" % (
                    name[:36], size_mb, *cells[0], *cells[1], verdict))
            sys.stdout.flush()

    print()
    print("maximum: %.1f MiB (%s --%s)" % (worst[0] / 1024.0, worst[1], worst[2]))
    if offenders:
        print("over %s: %s" % (limit_text, "; ".join(offenders)))
    else:
        print("all under " + limit_text)
    if hangs:
        print("hangs (over %g s): %s" % (a.timeout, "; ".join(hangs)))
    if crashes:
        print("crashes: %s" % "; ".join(crashes))
    for n in notes:
        print("note: " + n)
    return 1 if offenders or hangs or crashes else 0


if __name__ == "__main__":
    sys.exit(main())
