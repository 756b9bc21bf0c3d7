// The settings file "Setting.xml": the output folder and the index of the
// chosen encoding. The file is small XML of a fixed shape (declaration,
// "profile", "Setting", "OutputFolder", "OutFormat"; TAB indentation, CR LF
// line ends, UTF-8). Rewriting keeps whatever else a user or an older version
// put into it.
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
};

// Reads the two settings. A missing, unreadable or malformed file, or one
// without a "Setting" element, gives Found false.
TSettingValues ReadSettingFile(const QString& FileName);

// Writes the two settings into FileName, keeping everything else of an
// existing file (other elements, comments, its declaration). The file is
// replaced in one step, so a failed write leaves the old one whole. Returns
// false, with the reason in Error when given, when it cannot be written.
bool WriteSettingFile(const QString& FileName, const QString& OutputFolder, int OutFormat,
                      QString* Error = nullptr);

// Where the settings live: beside the executable when that folder is
// writable (the program is then kept in a folder of the user's own),
// otherwise in the user's configuration folder.
QString DefaultSettingFileName();

// The folder proposed for the output when none is known: the product's name
// under the documents folder, else under the home folder. Creates it when
// missing. The caller tests whether it exists.
QString GetDefaultOutputFolder(const QString& DocumentsFolder, const QString& HomeFolder);

} // namespace Orvane
