"""What the Python tests share: where the module's inputs are, and the command line to
compare it with."""
import csv
import os
import subprocess

FIXTURES = os.environ["PDF_FIXTURES_DIR"]
PDF2TEXT = os.environ["PDF2TEXT_BIN"]
SOURCE = os.environ["PDF_SOURCE_DIR"]


def fixture(*parts):
    return os.path.join(FIXTURES, *parts)


def cli_stdout(path, password=None, forms=True, mode="content"):
    """What `pdf2text --stdout` prints for one file: every page's UTF-8 text and a form feed.
    Scanned pages are not recognised: a document of the module reads text layers only."""
    args = [PDF2TEXT, "--stdout", "-q", "-j", "1", "--mode", mode, "--ocr", "off"]
    if password is not None:
        args.append("--password=" + password)
    if not forms:
        args.append("--no-forms")
    return subprocess.run(args + ["--", path], capture_output=True, check=False).stdout


def module_stdout(doc, forms=True, mode="content"):
    """The same text through the module; a page that fails gives an empty page, as there."""
    import pdf2text

    out = []
    pages = doc.pages(forms=forms, mode=mode)
    for _ in range(doc.page_count):
        try:
            out.append(next(pages))
        except pdf2text.Error:
            out.append("")
    return "".join(p + "\f" for p in out).encode("utf-8")


def corpus_files(max_bytes=None):
    """(path, password) of the shared corpus's files that open with a known password and are
    not kept for benchmarks; empty without the corpus."""
    root = os.environ.get("PDF2TEXT_CORPUS") or os.environ.get("PDF_CORPUS_DIR", "")
    manifest = os.path.join(root, "manifest.tsv")
    if not os.path.isfile(manifest):
        return []
    files = []
    with open(manifest, encoding="utf-8", newline="") as f:
        for row in csv.DictReader(f, delimiter="\t", quoting=csv.QUOTE_NONE):
            if row["bench_only"] == "yes" or row["user_password"] == "?":
                continue
            if max_bytes is not None and int(row["bytes"]) > max_bytes:
                continue
            path = os.path.join(root, "files", row["id"] + ".pdf")
            files.append((path, row["user_password"] or None))
    return files


def tree(root):
    """Every file under root with its bytes, by path relative to root."""
    found = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, root)] = f.read()
    return found
