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

} // namespace morvane
