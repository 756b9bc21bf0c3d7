// The settings file "Setting.xml": the output folder, the index of the
// chosen encoding and whether forms and annotations are read. The file is
// small XML of a fixed shape (declaration, "profile", "Setting",
// "OutputFolder", "OutFormat", then "ReadForms" and "TextOrder" where they are written; TAB
// indentation, CR LF line ends, UTF-8). Rewriting keeps whatever else a user
// or an older version put into it.
#pragma once

#include <QString>

namespace Orvane {

inline constexpr char cSettingFileName[] = "Setting.xml";

struct TSettingValues {
    // The file has a "Setting" element; without one nothing below counts.
    bool Found = false;
    // Text of "OutputFolder"; empty when the element is missing.
    QString OutputFolder;
    // "OutFormat" as a plain decimal; -1 when missing or not a number.
    int OutFormat = -1;
    // "ReadForms": only the text "0" switches them off; a file without the
    // element (one written before the setting existed) reads them.
    bool ReadForms = true;
    // "TextOrder": 0 content order, 1 reading order, 2 layout; anything else (or no element)
    // is content order.
    int TextOrder = 0;
    // "RecogniseScans": text recognition of scanned pages; as with "ReadForms" only the
    // text "0" switches it off.
    bool RecogniseScans = true;
};

// Reads the settings. A missing, unreadable or malformed file, or one
// without a "Setting" element, gives Found false.
TSettingValues ReadSettingFile(const QString& FileName);

// Writes the settings into FileName, keeping everything else of an existing
// file (other elements, comments, its declaration). The file is replaced in
// one step, so a failed write leaves the old one whole. Returns false, with
// the reason in Error when given, when it cannot be written.
//
// "OutputFolder" and "OutFormat" are written every time. "ReadForms" is
// appended after them when the forms are switched off, and kept up to date
// once the file has it: a user who never unchecks the box keeps the seven
// lines the file had before the setting existed. "TextOrder" follows the same rule: written
// once the order differs from content order, kept up to date after that.
bool WriteSettingFile(const QString& FileName, const QString& OutputFolder, int OutFormat,
                      bool ReadForms, QString* Error = nullptr);
// With the text order: "TextOrder" is written once it is other than content order and kept
// up to date from then on.
bool WriteSettingFile(const QString& FileName, const QString& OutputFolder, int OutFormat,
                      bool ReadForms, int TextOrder, QString* Error = nullptr);
// With the recognition of scans: "RecogniseScans" follows the rule of "ReadForms", written
// once it is switched off and kept up to date from then on.
bool WriteSettingFile(const QString& FileName, const QString& OutputFolder, int OutFormat,
                      bool ReadForms, bool RecogniseScans, QString* Error = nullptr);
// Both.
bool WriteSettingFile(const QString& FileName, const QString& OutputFolder, int OutFormat,
                      bool ReadForms, int TextOrder, bool RecogniseScans,
                      QString* Error = nullptr);
// The same with forms read (the default). Its own overload, not a defaulted
// ReadForms, so that an Error pointer can never be taken for the flag.
inline bool WriteSettingFile(const QString& FileName, const QString& OutputFolder, int OutFormat,
                             QString* Error = nullptr) {
    return WriteSettingFile(FileName, OutputFolder, OutFormat, true, Error);
}

// Where the settings live: beside the executable when that folder is
// writable (the program is then kept in a folder of the user's own),
// otherwise in the user's configuration folder.
QString DefaultSettingFileName();

// The folder proposed for the output when none is known: the product's name
// under the documents folder, else under the home folder. Creates it when
// missing. The caller tests whether it exists.
QString GetDefaultOutputFolder(const QString& DocumentsFolder, const QString& HomeFolder);

} // namespace Orvane
