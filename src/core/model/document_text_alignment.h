// Paragraph alignment; its name is the value stored under the block key "textAlign".
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace morvane {

enum class DocumentTextAlignment { left, center, right, justify };

QString documentTextAlignmentName(DocumentTextAlignment alignment);
// None for anything but the four stored names.
std::optional<DocumentTextAlignment> documentTextAlignmentFromName(QStringView name);

} // namespace morvane
