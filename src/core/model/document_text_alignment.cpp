#include "core/model/document_text_alignment.h"

#include "core/model/enum_names.h"

namespace morvane {
namespace {

constexpr std::array<const char *, 4> kNames = { "left", "center", "right", "justify" };

} // namespace

const char *documentTextAlignmentName(DocumentTextAlignment alignment)
{
    return enumName(kNames, alignment);
}

std::optional<DocumentTextAlignment> documentTextAlignmentFromName(std::string_view name)
{
    return enumFromName<DocumentTextAlignment>(kNames, name);
}

Qt::Alignment qtAlignment(DocumentTextAlignment alignment)
{
    switch (alignment) {
    case DocumentTextAlignment::center:
        return Qt::AlignHCenter;
    case DocumentTextAlignment::right:
        return Qt::AlignRight;
    case DocumentTextAlignment::justify:
        return Qt::AlignJustify;
    case DocumentTextAlignment::left:
        break;
    }
    return Qt::AlignLeft;
}

} // namespace morvane
