// The file name suggested for an exported book (PDF and Word alike): the title with what file
// systems refuse turned into "_", so that the save dialog never starts from an impossible name.
#pragma once

#include <QString>

namespace morvane {

// The longest extension a caller adds (".docx"); the name leaves room for it.
inline constexpr int kExportExtensionBytes = 5;
// What Linux file systems allow for one name, in bytes of UTF-8.
inline constexpr int kFileNameBytes = 255;

// Trimmed; "\ / : * ? " < > |" and control characters become "_"; runs of white space become one
// space; the end is cut between two letters so that the name and its extension fit in 255 bytes;
// "Рукопись" when nothing is left. The caller adds the extension.
QString safePdfFileName(const QString &title);

} // namespace morvane
