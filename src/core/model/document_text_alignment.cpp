/*
 * Maps paragraph alignments to stored names and back through one table, whose entries must stand
 * in the enum's order: right is 2 and reads "right".
 */
#include "core/model/document_text_alignment.h"

#include "core/model/enum_names.h"

namespace morvane {
namespace {

constexpr std::array<const char *, 4> kAlignmentNames = { "left", "center", "right", "justify" };

} // namespace

const char *documentTextAlignmentName(DocumentTextAlignment alignment)
{
    return enumName(kAlignmentNames, alignment);
}

std::optional<DocumentTextAlignment> documentTextAlignmentFromName(std::string_view name)
{
    return enumFromName<DocumentTextAlignment>(kAlignmentNames, name);
}

} // namespace morvane
