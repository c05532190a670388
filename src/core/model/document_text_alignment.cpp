#include "core/model/document_text_alignment.h"

namespace morvane {

QString documentTextAlignmentName(DocumentTextAlignment alignment)
{
    switch (alignment) {
    case DocumentTextAlignment::left:
        return QStringLiteral("left");
    case DocumentTextAlignment::center:
        return QStringLiteral("center");
    case DocumentTextAlignment::right:
        return QStringLiteral("right");
    case DocumentTextAlignment::justify:
        return QStringLiteral("justify");
    }
    return QStringLiteral("left");
}

std::optional<DocumentTextAlignment> documentTextAlignmentFromName(QStringView name)
{
    for (const auto alignment : {DocumentTextAlignment::left, DocumentTextAlignment::center,
                                 DocumentTextAlignment::right, DocumentTextAlignment::justify}) {
        if (name == documentTextAlignmentName(alignment))
            return alignment;
    }
    return std::nullopt;
}

} // namespace morvane
