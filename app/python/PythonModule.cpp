// The Python module pdf2text: documents opened once and read page by page from any number of
// threads, and conversions of whole files exactly as the command line makes them. Every call
// into the engine lets go of the interpreter lock, so threads convert in parallel.
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "cli/CliApp.h"
#include "cli/CommandLine.h"
#include "core/HeapPages.h"
#include "core/ConvertRunner.h"
#include "python/ModuleDocument.h"
#include "python/RecordParser.h"

namespace py = pybind11;
using namespace Orvane;

namespace {

// The module's own Python: its exceptions and the record type.
constexpr const char* cPythonPart = R"py(
import collections as _collections

class Error(Exception):
    """A failure the engine reports: `code` is its number, `message` its reason."""

    def __init__(self, message, code):
        super().__init__(message, code)
        self.message = message
        self.code = code

    def __str__(self):
        return f"{self.message} (code {self.code})"

class DamagedFileError(Error):
    """The document, or this page of it, cannot be read (code 401)."""

class StructureError(DamagedFileError):
    """The file's structure cannot be opened for reading page by page (code 409)."""

class PasswordError(Error):
    """A password is needed or the one given is wrong, or the encryption is of a kind the
    engine does not support (code 404)."""

Record = _collections.namedtuple("Record", "x y color size font text")
Record.__doc__ = """One shown string of a page: the position of its first glyph (x, y in the
page's default space), its fill colour ("#rrggbb"), font size, font name and text."""

_ERRORS = {401: DamagedFileError, 404: PasswordError, 409: StructureError}
)py";

// Imports the module by name, so it finds the names that cPythonPart put into the module's
// dictionary. It works only once module initialisation has run that source, and only with the
// interpreter lock held.
py::object ModuleAttr(const char* Name) {
    return py::module_::import("pdf2text").attr(Name);
}

// Text for Python; the engine's text is UTF-16 and may hold stray surrogates, which become
// U+FFFD as they do in the command line's output.
py::str ToPython(const std::u16string& Text) {
    const std::string Utf8 = UTF16ToUTF8(Text);
    // The "replace" error handler turns any byte sequence that is not valid UTF-8 into U+FFFD
    // rather than failing the call.
    PyObject* Object =
        PyUnicode_DecodeUTF8(Utf8.data(), static_cast<Py_ssize_t>(Utf8.size()), "replace");
    // A null result means Python already has an exception set, and error_already_set carries it up
    // to the caller.
    if (!Object) throw py::error_already_set();
    // reinterpret_steal takes over the new reference that PyUnicode_DecodeUTF8 returned, so its
    // count is not raised a second time.
    return py::reinterpret_steal<py::str>(Object);
}

// Used for engine strings that are already UTF-8, such as JSON lines, info keys, record fonts and
// exception messages, with the same replacement of bad bytes.
py::str ToPython(const std::string& Utf8) {
    PyObject* Object =
        PyUnicode_DecodeUTF8(Utf8.data(), static_cast<Py_ssize_t>(Utf8.size()), "replace");
    if (!Object) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(Object);
}

// A path given as str or os.PathLike, as the UTF-8 the engine opens.
std::string PathText(const py::handle& Path) {
    // os.fsdecode accepts str, bytes or an os.PathLike and returns a str. pybind11 then casts that
    // str to UTF-8.
    py::object Text = py::module_::import("os").attr("fsdecode")(Path);
    return Text.cast<std::string>();
}

// The command line's encoding names: the page text as the page file's bytes.
std::optional<TOutputEncoding> EncodingOf(const std::optional<std::string>& Name) {
    // No name means the page is returned as str. An unknown name raises std::invalid_argument,
    // which pybind11 raises in Python as ValueError.
    if (!Name) return std::nullopt;
    if (*Name == "utf8") return oeUTF8;
    if (*Name == "unicode") return oeUnicode;
    if (*Name == "unicode-be") return oeUnicodeBigEndian;
    if (*Name == "ansi") return oeANSI;
    throw std::invalid_argument("unknown encoding '" + *Name +
                                "' (utf8, unicode, unicode-be or ansi)");
}

// Returns str when no encoding is given, and bytes laid out as the command line's page file when
// one is.
py::object PageObject(const std::u16string& Text, std::optional<TOutputEncoding> Encoding) {
    if (!Encoding) return ToPython(Text);
    return py::bytes(PageFileBytes(Text, *Encoding));
}

// Pages Next to Last inclusive. Owner holds a Python reference to the Document, so Doc stays valid
// for as long as the iterator lives.
struct TPageIterator {
    py::object Owner; // keeps the document alive while pages are read
    TModuleDocument* Doc;
    int Next, Last;
    bool Forms;
    const TTextMode* Mode;
    std::optional<TOutputEncoding> Encoding;
};

// The caller must hold the interpreter lock. It is let go only around PageText, which touches no
// Python object, and is taken back before the text is returned.
std::u16string ReadPage(TModuleDocument& Doc, int Page, int Options, bool Forms,
                        const TTextMode& Mode) {
    py::gil_scoped_release Unlocked;
    return Doc.PageText(Page, Options, Forms, Mode);
}

py::list Convert(const py::object& Paths, const py::object& OutDir, const std::string& Encoding,
                 const std::string& Mode, std::optional<int> Jobs,
                 std::optional<std::string> Password, bool Forms) {
    std::vector<std::string> Files;
    // A single str or path-like object counts as one file. Any other object is iterated, and each
    // item is decoded as a path.
    if (py::isinstance<py::str>(Paths) || py::hasattr(Paths, "__fspath__"))
        Files.push_back(PathText(Paths));
    else
        for (const py::handle& P : Paths) Files.push_back(PathText(P));
    // An empty list of files returns at once, before the encoding and mode are checked.
    if (Files.empty()) return py::list();
    // The result is thrown away. The call is there so that an unknown encoding raises ValueError
    // before the command line runs, and FindTextMode is called the same way for the mode.
    EncodingOf(Encoding);
    FindTextMode(Mode);

    // --json makes the output readable line by line further down. Only the "content" mode, the
    // default, is left off the argument list.
    std::vector<std::string> Args{"--json", "--quiet", "-o", PathText(OutDir), "-e", Encoding};
    if (Mode != "content") Args.push_back("--mode=" + Mode);
    if (Jobs) Args.push_back("--jobs=" + std::to_string(*Jobs));
    if (Password) Args.push_back("--password=" + *Password);
    if (!Forms) Args.push_back("--no-forms");
    // "--" ends the options, so a file name that starts with "-" is still taken as a file.
    Args.push_back("--");
    Args.insert(Args.end(), Files.begin(), Files.end());

    std::string Out, Err;
    int Status = 0;
    {
        // The lock is let go for the whole run. An exception thrown in this block takes the lock
        // back, through the guard's destructor, before it reaches the translator.
        py::gil_scoped_release Unlocked;
        char* OutBuf = nullptr;
        char* ErrBuf = nullptr;
        size_t OutSize = 0, ErrSize = 0;
        TCliIO IO;
        // open_memstream grows its buffer as data is written. OutBuf and OutSize are valid only
        // after fclose, and the caller must free the buffer.
        IO.Out = ::open_memstream(&OutBuf, &OutSize);
        IO.Err = ::open_memstream(&ErrBuf, &ErrSize);
        // CliMain runs only when both streams opened.
        if (IO.Out && IO.Err) Status = CliMain(Args, IO);
        if (IO.Out) std::fclose(IO.Out);
        if (IO.Err) std::fclose(IO.Err);
        if (OutBuf) Out.assign(OutBuf, OutSize);
        if (ErrBuf) Err.assign(ErrBuf, ErrSize);
        std::free(OutBuf);
        std::free(ErrBuf);
        // The throw comes after both buffers are freed. ENOMEM then reaches Python as OSError
        // through the translator.
        if (!IO.Out || !IO.Err) throw std::system_error(ENOMEM, std::generic_category());
    }
    // A usage failure puts its message in Err and raises ValueError. Any other status still
    // returns the parsed lines.
    if (Status == cExitUsage) throw std::invalid_argument(Err);

    py::object Loads = py::module_::import("json").attr("loads");
    py::list Results;
    size_t At = 0;
    // Each non-empty line is one JSON value. For example, with "{}\n\n{}", End 2 loads "{}" and At
    // becomes 3; End 3 is an empty line and is skipped, so At becomes 4; no newline follows, so
    // End 6 loads "{}" and the loop stops at At 7.
    while (At < Out.size()) {
        size_t End = Out.find('\n', At);
        if (End == std::string::npos) End = Out.size();
        if (End > At) Results.append(Loads(ToPython(Out.substr(At, End - At))));
        At = End + 1;
    }
    return Results;
}

} // namespace

PYBIND11_MODULE(pdf2text, m) {
    m.doc() = "PDF to text with pdf2text's own engine: fast, thread-safe, no interpreter lock "
              "held while it reads.";
    // Runs cPythonPart in the module's dictionary, so Error, its subclasses, Record and _ERRORS
    // become module attributes. This must happen before ModuleAttr or the translator needs them.
    py::exec(cPythonPart, m.attr("__dict__"));
#if defined(__GLIBC__)
    // The engine allocates and frees content-stream-sized buffers page after page; glibc
    // would give them back to the system each time and fault them in afresh for the next
    // page. Kept, they are reused (the command line does the same). This holds for the whole
    // process that imports the module.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    // Allocations below 64 << 20, which is 67,108,864 bytes, come from the heap instead of mmap.
    // Up to 256 MiB of free memory at the top of the heap is kept rather than trimmed.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
    UseLargeHeapPages();

    // Catch clauses are tried in order, so EModuleFileMissing is matched before EModuleError. An
    // exception none of them matches propagates out of this lambda and goes on to pybind11's other
    // translators.
    py::register_exception_translator([](std::exception_ptr P) {
        try {
            if (P) std::rethrow_exception(P);
        } catch (const EModuleFileMissing& E) {
            py::object Error = py::module_::import("builtins")
                                   .attr("FileNotFoundError")(ENOENT, "No such file or directory",
                                                              ToPython(E.Path()));
            // The three arguments set errno, strerror and filename on the FileNotFoundError
            // instance.
            PyErr_SetObject(Error.get_type().ptr(), Error.ptr());
        } catch (const EModuleError& E) {
            py::dict Known = ModuleAttr("_ERRORS");
            // For example, code 404 picks PasswordError, while a code missing from _ERRORS, such
            // as 500, falls back to the base Error.
            py::object Class = Known.contains(E.Code()) ? py::object(Known[py::int_(E.Code())])
                                                        : ModuleAttr("Error");
            py::object Error = Class(ToPython(std::string(E.what())), E.Code());
            PyErr_SetObject(Class.ptr(), Error.ptr());
        } catch (const std::system_error& E) {
            py::object Error =
                py::module_::import("builtins")
                    .attr("OSError")(E.code().value(), ToPython(std::string(E.what())));
            // The instance's own type is raised, so any subclass that OSError's constructor picks
            // for the errno is kept.
            PyErr_SetObject(Error.get_type().ptr(), Error.ptr());
        }
    });

    py::class_<TPageIterator>(m, "PageIterator", "The pages of a document, one str each.")
        .def("__iter__", [](py::object Self) { return Self; })
        .def("__next__", [](TPageIterator& It) {
            // Also ends at once when last was below first.
            if (It.Next > It.Last) throw py::stop_iteration();
            // Past a page that raised, the next call goes on with the page after it.
            const int Page = It.Next++;
            // Option 0 asks for plain page text.
            return PageObject(ReadPage(*It.Doc, Page, 0, It.Forms, *It.Mode), It.Encoding);
        });

    py::class_<TModuleDocument>(m, "Document", "A PDF document opened by pdf2text.open().")
        .def_property_readonly("page_count", &TModuleDocument::PageCount)
        .def_property_readonly("encrypted", &TModuleDocument::Encrypted)
        .def_property_readonly("repaired", &TModuleDocument::Repaired)
        .def_property_readonly("closed", &TModuleDocument::Closed)
        .def_property_readonly("info",
                               [](TModuleDocument& D) {
                                   // The info entries are gathered with the lock let go. Python
                                   // objects are built only after the lock is taken back.
                                   std::vector<std::pair<std::string, std::u16string>> Entries;
                                   {
                                       py::gil_scoped_release Unlocked;
                                       Entries = D.Info();
                                   }
                                   py::dict Info;
                                   for (const auto& [Key, Value] : Entries)
                                       Info[ToPython(Key)] = ToPython(Value);
                                   return Info;
                               })
        .def("__len__", &TModuleDocument::PageCount)
        .def(
            "pages",
            [](py::object Self, int First, std::optional<int> Last, const std::string& Mode,
               bool Forms, std::optional<std::string> Encoding) {
                // Self is taken as a py::object so that the iterator can hold it as Owner.
                TModuleDocument& D = Self.cast<TModuleDocument&>();
                if (D.Closed()) throw std::invalid_argument("the document is closed");
                const int To = Last ? *Last : D.PageCount();
                // first..last may be empty (last below first), but never reach outside the
                // document; nor may first alone, but for a document without pages.
                const bool FirstBeyond = !Last && First > D.PageCount() && D.PageCount() > 0;
                // std::out_of_range reaches Python as IndexError.
                if (First < 1 || To > D.PageCount() || FirstBeyond)
                    throw std::out_of_range("pages " + std::to_string(First) + " to " +
                                            std::to_string(To) + " are not in the document (1 to " +
                                            std::to_string(D.PageCount()) + ")");
                // The encoding is resolved here, so a bad name raises when pages() is called and
                // not at the first page.
                return TPageIterator{
                    Self, &D, First, To, Forms, &FindTextMode(Mode), EncodingOf(Encoding)};
            },
            py::arg("first") = 1, py::arg("last") = py::none(), py::arg("mode") = "content",
            py::arg("forms") = true, py::arg("encoding") = py::none())
        .def(
            "page",
            [](TModuleDocument& D, int N, const std::string& Mode, bool Forms,
               std::optional<std::string> Encoding) {
                // Mode and encoding are resolved before the read, so a bad name raises without
                // reading the page.
                const TTextMode& M = FindTextMode(Mode);
                const auto Enc = EncodingOf(Encoding);
                return PageObject(ReadPage(D, N, 0, Forms, M), Enc);
            },
            py::arg("n"), py::arg("mode") = "content", py::arg("forms") = true,
            py::arg("encoding") = py::none())
        .def(
            "records",
            [](TModuleDocument& D, int N, bool Forms) {
                std::vector<TTextRecord> Records;
                {
                    // ReadPage lets go of the lock and takes it back itself, and it returns before
                    // this block lets go of the lock again to parse.
                    const std::u16string Text = ReadPage(D, N, 2, Forms, cTextModes[0]);
                    py::gil_scoped_release Unlocked;
                    Records = ParseTextRecords(Text);
                }
                // The fields are passed in the namedtuple's order: x, y, color, size, font, text.
                py::object Record = ModuleAttr("Record");
                py::list List;
                for (const TTextRecord& R : Records)
                    List.append(
                        Record(R.X, R.Y, R.Color, R.Size, ToPython(R.Font), ToPython(R.Text)));
                return List;
            },
            py::arg("n"), py::arg("forms") = true)
        .def(
            "words",
            [](TModuleDocument& D, int N, const std::string& Mode, bool Forms) {
                const TTextMode& M = FindTextMode(Mode);
                std::vector<TWordBox> Boxes;
                {
                    // With cWordBoxesTSV, the page comes back as the tab-separated word list that
                    // ParseWordBoxes reads.
                    const std::u16string Lines = ReadPage(D, N, cWordBoxesTSV, Forms, M);
                    py::gil_scoped_release Unlocked;
                    Boxes = ParseWordBoxes(Lines);
                }
                py::list List;
                for (const TWordBox& B : Boxes)
                    List.append(py::make_tuple(B.X0, B.Y0, B.X1, B.Y1, B.Size, ToPython(B.Text)));
                return List;
            },
            py::arg("n"), py::arg("mode") = "content", py::arg("forms") = true)
        .def("close",
             [](TModuleDocument& D) {
                 py::gil_scoped_release Unlocked;
                 D.Close();
             })
        .def("__enter__", [](py::object Self) { return Self; })
        .def("__exit__",
             [](TModuleDocument& D, py::args) {
                 py::gil_scoped_release Unlocked;
                 D.Close();
                 // Returning false lets any exception raised in the with block propagate.
                 return false;
             })
        .def("__repr__", [](TModuleDocument& D) {
            return "<pdf2text.Document " + UTF16ToUTF8(D.Path()) + ", " +
                   std::to_string(D.PageCount()) + " pages" + (D.Closed() ? ", closed>" : ">");
        });

    m.def(
        "open",
        [](const py::object& Source, std::optional<std::string> Password) {
            // When no password is given, an empty one is passed.
            const std::u16string Pass = UTF8ToUTF16(Password.value_or(std::string()));
            if (py::isinstance<py::bytes>(Source) || py::isinstance<py::bytearray>(Source) ||
                py::isinstance<py::memoryview>(Source)) {
                // bytes are immutable: the engine reads them with the lock let go.
                const py::bytes Data = py::module_::import("builtins").attr("bytes")(Source);
                char* Bytes = nullptr;
                Py_ssize_t Size = 0;
                // PyBytes_AsStringAndSize points into Data's own storage, which stays valid while
                // Data is alive. A nonzero result means a Python exception is already set.
                if (PyBytes_AsStringAndSize(Data.ptr(), &Bytes, &Size) != 0)
                    throw py::error_already_set();
                // All Python work is finished before the lock is let go here.
                py::gil_scoped_release Unlocked;
                return TModuleDocument::FromBytes(
                    std::string_view(Bytes, static_cast<size_t>(Size)), Pass);
            }
            // The path goes through UTF-8 into the UTF-16 that TModuleDocument takes.
            const std::u16string Path = UTF8ToUTF16(PathText(Source));
            py::gil_scoped_release Unlocked;
            return std::make_unique<TModuleDocument>(Path, Pass);
        },
        py::arg("source"), py::arg("password") = py::none());

    // The defaults are the utf8 encoding, the content mode and forms on. Jobs and password are
    // added to the arguments only when they are given.
    m.def("convert", &Convert, py::arg("paths"), py::arg("out_dir"), py::arg("encoding") = "utf8",
          py::arg("mode") = "content", py::arg("jobs") = py::none(),
          py::arg("password") = py::none(), py::arg("forms") = true);
}
