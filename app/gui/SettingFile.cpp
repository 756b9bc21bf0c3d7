/*
 * Reads and rewrites the small XML settings file with pugixml. Reading takes the first Setting
 * element under the root and turns each child's text into a value, falling back to the defaults
 * for missing or malformed text. Writing parses the existing file in full, updates or appends only
 * the settings' own elements, and lays out the whole tree itself with TAB indentation and CR LF.
 * It then replaces the file through QSaveFile. The helpers in the anonymous namespace form that
 * serialiser; the last two functions choose where the file and the output go.
 */
#include "gui/SettingFile.h"

#include <charconv>
#include <cstring>
#include <string>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <pugixml.hpp>

#include "gui/ProductInfo.h"

namespace Orvane {

namespace {

// Element names shared by reading and writing, so both sides agree on the file's shape.
constexpr char cRootName[] = "profile";
constexpr char cSettingName[] = "Setting";
constexpr char cOutputFolderName[] = "OutputFolder";
constexpr char cOutFormatName[] = "OutFormat";
constexpr char cReadFormsName[] = "ReadForms";
constexpr char cTextOrderName[] = "TextOrder";
constexpr char cRecogniseScansName[] = "RecogniseScans";
// Every line the serialiser writes ends in CR LF, whatever the platform.
constexpr char cLineEnd[] = "\r\n";

// False when the file cannot be opened or a read error occurred; callers then treat the file as
// absent.
bool ReadWholeFile(const QString& FileName, QByteArray& Bytes) {
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly)) return false;
    Bytes = F.readAll();
    return F.error() == QFileDevice::NoError;
}

// The first element named "Setting" below the root, depth-first in document
// order; the root itself does not count.
pugi::xml_node FindSetting(pugi::xml_node Root) {
    return Root.find_node([](pugi::xml_node N) {
        return N.type() == pugi::node_element && std::strcmp(N.name(), cSettingName) == 0;
    });
}

// A plain decimal with an optional sign that fits an int; anything else,
// surrounding spaces included, gives Default.
int PlainDecimal(const char* Text, int Default) {
    // std::from_chars rejects a leading '+', so one is skipped by hand, and a second '+' right
    // after it gives Default. Examples: "+7" gives 7, "-7" gives -7, "7 " stops short of Last and
    // gives Default, "99999999999" is out of range and gives Default, and "" gives Default.
    const char* First = Text;
    const char* Last = Text + std::strlen(Text);
    if (First != Last && *First == '+') ++First;
    if (First == Last || *First == '+') return Default;
    int Value = 0;
    const auto R = std::from_chars(First, Last, Value);
    if (R.ec != std::errc() || R.ptr != Last) return Default;
    return Value;
}

// Escapes the five characters XML reserves, so values read back through the parser unchanged;
// every other byte, UTF-8 included, is copied as it is.
void AppendEscaped(std::string& Out, const char* Text) {
    for (const char* P = Text; *P; ++P) {
        switch (*P) {
        case '&': Out += "&amp;"; break;
        case '<': Out += "&lt;"; break;
        case '>': Out += "&gt;"; break;
        case '"': Out += "&quot;"; break;
        case '\'': Out += "&apos;"; break;
        default: Out += *P;
        }
    }
}

// Each attribute becomes a space, its name and its quoted, escaped value, in the order the node
// holds them.
void AppendAttributes(std::string& Out, pugi::xml_node N) {
    for (pugi::xml_attribute A : N.attributes()) {
        Out += ' ';
        Out += A.name();
        Out += "=\"";
        AppendEscaped(Out, A.value());
        Out += '"';
    }
}

// Character data of either kind; an element with such a child is written on one line by
// AppendBlock.
bool IsTextNode(pugi::xml_node N) {
    return N.type() == pugi::node_pcdata || N.type() == pugi::node_cdata;
}

bool HasTextChild(pugi::xml_node N) {
    for (pugi::xml_node C : N.children())
        if (IsTextNode(C)) return true;
    return false;
}

// A node exactly as it stands, without adding line breaks or indentation:
// text and mixed content must not gain whitespace they did not have.
void AppendInline(std::string& Out, pugi::xml_node N) {
    switch (N.type()) {
    case pugi::node_pcdata: AppendEscaped(Out, N.value()); break;
    case pugi::node_cdata: {
        // "]]>" cannot stand inside one section: split it across two.
        std::string Value = N.value();
        // Each "]]>" becomes "]]]]><![CDATA[>", which ends the section after "]]" and opens a new
        // one for ">". P then steps over all 15 inserted characters, so the "]]>" inside the
        // replacement is not found again. Example: "a]]>b" is written as
        // <![CDATA[a]]]]><![CDATA[>b]]>, which reads back as "a]]>b".
        for (size_t P = 0; (P = Value.find("]]>", P)) != std::string::npos; P += 15)
            Value.replace(P, 3, "]]]]><![CDATA[>");
        Out += "<![CDATA[" + Value + "]]>";
        break;
    }
    case pugi::node_comment: Out += std::string("<!--") + N.value() + "-->"; break;
    case pugi::node_pi:
        Out += std::string("<?") + N.name();
        // A processing instruction with empty data is written as just <?name?>.
        if (*N.value()) Out += std::string(" ") + N.value();
        Out += "?>";
        break;
    // pugixml keeps the declaration's version and encoding as attributes, so they go through
    // AppendAttributes rather than the value.
    case pugi::node_declaration:
        Out += std::string("<?") + N.name();
        AppendAttributes(Out, N);
        Out += "?>";
        break;
    case pugi::node_doctype: Out += std::string("<!DOCTYPE ") + N.value() + ">"; break;
    case pugi::node_element:
        Out += std::string("<") + N.name();
        AppendAttributes(Out, N);
        // An element with no children at all is self-closed, for example <OutFormat/>.
        if (!N.first_child()) {
            Out += "/>";
            break;
        }
        Out += '>';
        // Children are written inline as well, so mixed content keeps exactly its own whitespace.
        for (pugi::xml_node C : N.children()) AppendInline(Out, C);
        Out += std::string("</") + N.name() + ">";
        break;
    default: break;
    }
}

// One node on lines of its own: an element holding only elements (and
// comments) gets each child on its own line one TAB deeper and its end tag on
// a new line; anything holding text stays on one line.
void AppendBlock(std::string& Out, pugi::xml_node N, int Depth) {
    // Depth TABs of indentation; the root's children sit at Depth 1.
    Out.append(static_cast<size_t>(Depth), '\t');
    // For a freshly made file, <profile> and <Setting> hold only elements and get lines of their
    // own. <OutFormat> holds text and falls through to AppendInline, giving
    // "\t\t<OutFormat>3</OutFormat>" on one line.
    if (N.type() == pugi::node_element && N.first_child() && !HasTextChild(N)) {
        Out += std::string("<") + N.name();
        AppendAttributes(Out, N);
        Out += std::string(">") + cLineEnd;
        for (pugi::xml_node C : N.children()) AppendBlock(Out, C, Depth + 1);
        Out.append(static_cast<size_t>(Depth), '\t');
        Out += std::string("</") + N.name() + ">" + cLineEnd;
        return;
    }
    AppendInline(Out, N);
    Out += cLineEnd;
}

// Top-level nodes (the declaration, comments and the root) each start at column 0 on a line of
// their own.
std::string DocumentText(const pugi::xml_document& Doc) {
    std::string Out;
    for (pugi::xml_node N : Doc.children()) AppendBlock(Out, N, 0);
    return Out;
}

} // namespace

// Each early return hands back the defaults with Found false.
TSettingValues ReadSettingFile(const QString& FileName) {
    TSettingValues Values;
    QByteArray Bytes;
    if (!ReadWholeFile(FileName, Bytes)) return Values;
    pugi::xml_document Doc;
    // Default parse options: the reader needs neither comments nor the declaration.
    if (!Doc.load_buffer(Bytes.constData(), static_cast<size_t>(Bytes.size()))) return Values;
    const pugi::xml_node Root = Doc.document_element();
    if (!Root) return Values;
    // The same search the writer uses, so reading and writing agree on which Setting element
    // counts.
    const pugi::xml_node Setting = FindSetting(Root);
    if (!Setting) return Values;
    Values.Found = true;
    // A missing element gives a null node whose text is empty, so the folder then reads as empty.
    Values.OutputFolder = QString::fromUtf8(Setting.child(cOutputFolderName).text().get());
    const pugi::xml_node Format = Setting.child(cOutFormatName);
    // -1 both when the element is missing and when its text is malformed; for example "3x" gives
    // -1.
    Values.OutFormat = Format ? PlainDecimal(Format.text().get(), -1) : -1;
    // Anything but a plain 0 keeps the default: a damaged value must not
    // silently drop text from the user's pages.
    const pugi::xml_node Forms = Setting.child(cReadFormsName);
    Values.ReadForms = !Forms || PlainDecimal(Forms.text().get(), 1) != 0;
    const pugi::xml_node Order = Setting.child(cTextOrderName);
    // Values outside 0..2 fold back to content order: "5" or "-1" give 0, the same as a missing or
    // malformed element.
    const int OrderValue = Order ? PlainDecimal(Order.text().get(), 0) : 0;
    Values.TextOrder = OrderValue >= 0 && OrderValue <= 2 ? OrderValue : 0;
    const pugi::xml_node Scans = Setting.child(cRecogniseScansName);
    // Missing or malformed gives true and only a plain 0 gives false; "2" also counts as true.
    Values.RecogniseScans = !Scans || PlainDecimal(Scans.text().get(), 1) != 0;
    return Values;
}

// The shorter overloads pass the defaults, content order 0 and recognition on, so the full
// overload adds no new elements for them.
bool WriteSettingFile(const QString& FileName, const QString& OutputFolder, int OutFormat,
                      bool ReadForms, QString* Error) {
    return WriteSettingFile(FileName, OutputFolder, OutFormat, ReadForms, 0, true, Error);
}

bool WriteSettingFile(const QString& FileName, const QString& OutputFolder, int OutFormat,
                      bool ReadForms, int TextOrder, QString* Error) {
    return WriteSettingFile(FileName, OutputFolder, OutFormat, ReadForms, TextOrder, true, Error);
}

// A call with an int picks the TextOrder overload and a call with a bool picks this one, so
// callers must pass the matching type.
bool WriteSettingFile(const QString& FileName, const QString& OutputFolder, int OutFormat,
                      bool ReadForms, bool RecogniseScans, QString* Error) {
    return WriteSettingFile(FileName, OutputFolder, OutFormat, ReadForms, 0, RecogniseScans,
                            Error);
}

bool WriteSettingFile(const QString& FileName, const QString& OutputFolder, int OutFormat,
                      bool ReadForms, int TextOrder, bool RecogniseScans, QString* Error) {
    pugi::xml_document Doc;
    bool Parsed = false;
    QByteArray Bytes;
    // parse_full keeps comments, processing instructions, the declaration and the doctype so that
    // they are written back. Whitespace-only text between elements is not kept, so DocumentText
    // can lay out the indentation afresh.
    if (QFileInfo::exists(FileName) && ReadWholeFile(FileName, Bytes))
        Parsed = static_cast<bool>(Doc.load_buffer(
            Bytes.constData(), static_cast<size_t>(Bytes.size()), pugi::parse_full));
    // A missing, unreadable or malformed file, including an empty one, starts over with a
    // declaration and an empty root.
    if (!Parsed) {
        // A file we cannot read as XML holds nothing we could keep.
        Doc.reset();
        pugi::xml_node Decl = Doc.append_child(pugi::node_declaration);
        Decl.append_attribute("version") = "1.0";
        Decl.append_attribute("encoding") = "UTF-8";
        Doc.append_child(cRootName);
    }
    pugi::xml_node Root = Doc.document_element();
    // A file that parsed but has no element, for example only a comment, gets a root appended
    // after its other top-level nodes.
    if (!Root) Root = Doc.append_child(cRootName);
    // A Setting nested anywhere below the root is reused rather than a second one being added.
    pugi::xml_node Setting = FindSetting(Root);
    if (!Setting) Setting = Root.append_child(cSettingName);
    pugi::xml_node Folder = Setting.child(cOutputFolderName);
    if (!Folder) Folder = Setting.append_child(cOutputFolderName);
    // Written as UTF-8, matching the fromUtf8 on the reading side.
    Folder.text().set(OutputFolder.toUtf8().constData());
    pugi::xml_node Format = Setting.child(cOutFormatName);
    if (!Format) Format = Setting.append_child(cOutFormatName);
    // For example, OutFormat 3 is written as "3" and -1 as "-1".
    Format.text().set(std::to_string(OutFormat).c_str());
    pugi::xml_node Forms = Setting.child(cReadFormsName);
    // Created only when the value leaves the default, that is when forms are off. Once present,
    // the element is updated both ways, so switching forms back on writes "1" rather than removing
    // it.
    if (!Forms && !ReadForms) Forms = Setting.append_child(cReadFormsName);
    if (Forms) Forms.text().set(ReadForms ? "1" : "0");
    pugi::xml_node Order = Setting.child(cTextOrderName);
    // Same rule: the element appears when the order first becomes 1 or 2 and afterwards follows
    // every value, 0 included.
    if (!Order && TextOrder != 0) Order = Setting.append_child(cTextOrderName);
    if (Order) Order.text().set(std::to_string(TextOrder).c_str());
    pugi::xml_node Scans = Setting.child(cRecogniseScansName);
    if (!Scans && !RecogniseScans) Scans = Setting.append_child(cRecogniseScansName);
    if (Scans) Scans.text().set(RecogniseScans ? "1" : "0");

    // The whole text is built before anything touches the disk.
    const std::string Text = DocumentText(Doc);
    // The folder, for example the configuration folder, may not exist yet; mkpath creates every
    // missing level and does nothing when it already exists.
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    QSaveFile Out(FileName);
    // QSaveFile writes to a temporary file and renames it over FileName only on commit. After a
    // failed open or a short write the || stops before commit, so the old file stays and the
    // temporary file is discarded with Out.
    if (!Out.open(QIODevice::WriteOnly) ||
        Out.write(Text.data(), static_cast<qint64>(Text.size())) !=
            static_cast<qint64>(Text.size()) ||
        !Out.commit()) {
        // Error may be null; the reason is then dropped.
        if (Error) *Error = Out.errorString();
        return false;
    }
    return true;
}

QString DefaultSettingFileName() {
    // Needs the application object to exist. An empty or unwritable folder falls through to the
    // configuration folder.
    const QString ExeDir = QCoreApplication::applicationDirPath();
    if (!ExeDir.isEmpty() && QFileInfo(ExeDir).isWritable())
        return QDir(ExeDir).filePath(cSettingFileName);
    // The folder need not exist yet: WriteSettingFile creates it.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(cSettingFileName);
}

// Example: with Documents at /home/u/Documents the result is /home/u/Documents/<product name>. If
// that cannot be created, the path /home/u/<product name> is returned even when its own mkpath
// fails too.
QString GetDefaultOutputFolder(const QString& DocumentsFolder, const QString& HomeFolder) {
    const QString Name = QString::fromUtf8(cProductName);
    if (!DocumentsFolder.isEmpty()) {
        const QString Path = QDir(DocumentsFolder).filePath(Name);
        // mkpath can fail, for example in a read-only folder; the second isDir decides whether to
        // fall back to the home folder.
        if (!QFileInfo(Path).isDir()) QDir().mkpath(Path);
        if (QFileInfo(Path).isDir()) return Path;
    }
    // With neither folder known, the result is empty.
    if (HomeFolder.isEmpty()) return QString();
    const QString Path = QDir(HomeFolder).filePath(Name);
    if (!QFileInfo(Path).isDir()) QDir().mkpath(Path);
    return Path;
}

} // namespace Orvane
