// The file name suggested for an exported book (PDF and Word alike): the title with what file
// systems refuse turned into "_", so that the save dialog never starts from an impossible name.
#pragma once

#include <QString>

namespace morvane {

// Trimmed; "\ / : * ? " < > |" and control characters become "_"; runs of white space become one
// space; "Рукопись" when nothing is left. The caller adds the extension.
QString safePdfFileName(const QString &title);

} // namespace morvane
