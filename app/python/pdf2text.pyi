"""PDF to text with pdf2text's own engine.

Every call into the engine lets go of the interpreter lock, and a document may be read from
many threads at once: each thread gets an engine of its own, and they share the fonts
already analysed.
"""

import os
from typing import Iterable, Iterator, Literal, NamedTuple, TypedDict, overload

# Text modes: "content" (the order the page's content draws it), "reading" (the order a person
# reads the page: columns, bands, headers and footers) and "layout" (a character grid that
# keeps columns and table rows in place).
Mode = Literal["content", "reading", "layout"]
# The encodings of the command line's page files: with one, pages come as the page file's
# bytes (byte-order mark first, none for "ansi") instead of str.
Encoding = Literal["utf8", "unicode", "unicode-be", "ansi"]

class Error(Exception):
    """A failure the engine reports."""

    code: int
    """401 unreadable, 404 password, 409 structure not readable page by page."""
    message: str
    def __init__(self, message: str, code: int) -> None: ...

class DamagedFileError(Error):
    """The document, or this page of it, cannot be read (code 401)."""

class StructureError(DamagedFileError):
    """The file's structure cannot be opened for reading page by page (code 409)."""

class PasswordError(Error):
    """A password is needed or the one given is wrong, or unsupported encryption (404)."""

class Record(NamedTuple):
    """One shown string: its first glyph's position, fill colour, size, font and text."""

    x: float
    y: float
    color: str
    size: float
    font: str
    text: str

class PageIterator(Iterator[str]):
    """Pages in order. A page the engine cannot read raises its Error; calling next()
    again goes on with the page after it."""

    def __iter__(self) -> PageIterator: ...
    def __next__(self) -> str: ...

class Document:
    """A PDF opened by open(). Usable as a context manager; close() lets the file go."""

    @property
    def page_count(self) -> int: ...
    @property
    def encrypted(self) -> bool: ...
    @property
    def repaired(self) -> bool:
        """It opened only once its damaged cross-reference data was rebuilt."""
    @property
    def info(self) -> dict[str, str]:
        """The information dictionary's text entries (Title, Author, CreationDate, ...)."""
    @property
    def closed(self) -> bool: ...
    def __len__(self) -> int: ...
    @overload
    def pages(
        self,
        first: int = 1,
        last: int | None = None,
        mode: Mode = "content",
        forms: bool = True,
        encoding: None = None,
    ) -> PageIterator:
        """Pages first..last (default: to the end) as str, lines ending in CR LF. forms=False
        leaves out what form XObjects and annotations draw. IndexError for pages outside
        the document."""
    @overload
    def pages(
        self,
        first: int = 1,
        last: int | None = None,
        mode: Mode = "content",
        forms: bool = True,
        *,
        encoding: Encoding,
    ) -> Iterator[bytes]: ...
    @overload
    def page(self, n: int, mode: Mode = "content", forms: bool = True, encoding: None = None) -> str:
        """Page n (from 1); IndexError outside the document."""
    @overload
    def page(self, n: int, mode: Mode = "content", forms: bool = True, *, encoding: Encoding) -> bytes: ...
    def records(self, n: int, forms: bool = True) -> list[Record]:
        """The shown strings of page n with their positions, in content order."""
    def words(
        self, n: int, mode: Mode = "content", forms: bool = True
    ) -> list[tuple[float, float, float, float, float, str]]:
        """Word boxes of page n as (x0, y0, x1, y1, size, text), in points from the page's
        top-left corner, in the order of the mode ("content", "reading" or "layout"): what
        `pdf2text --words` writes for the page."""
    def close(self) -> None: ...
    def __enter__(self) -> Document: ...
    def __exit__(self, *exc: object) -> bool: ...

def open(source: str | os.PathLike[str] | bytes | bytearray | memoryview, password: str | None = None) -> Document:
    """Opens a PDF file, or a PDF held in memory. Raises FileNotFoundError, PasswordError,
    DamagedFileError."""

class FailedPage(TypedDict):
    page: int
    code: int
    message: str

class FileError(TypedDict):
    code: int
    message: str

class FileResult(TypedDict, total=False):
    file: str
    output_dir: str | None
    pages_written: int
    failed_pages: list[FailedPage]
    error: FileError | None
    repaired: bool  # present, and true, only for a damaged file that was rebuilt

def convert(
    paths: str | os.PathLike[str] | Iterable[str | os.PathLike[str]],
    out_dir: str | os.PathLike[str],
    encoding: Encoding = "utf8",
    mode: Mode = "content",
    jobs: int | None = None,
    password: str | None = None,
    forms: bool = True,
) -> list[FileResult]:
    """Converts each file into a new sub-folder of out_dir, one text file per page, exactly
    as the command line does (jobs: pages extracted at once, default one per processor).
    Returns one result per file, in order, as `pdf2text --json` reports it; a file that fails
    is reported there, never raised."""
