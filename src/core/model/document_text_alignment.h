// Paragraph alignment; its name is the value stored under the block key "textAlign".
#pragma once

#include <optional>
#include <string_view>

namespace morvane {

// The order is the index; do not reorder.
enum class DocumentTextAlignment { left, center, right, justify };

const char *documentTextAlignmentName(DocumentTextAlignment alignment);
// Exact, case-sensitive match of a stored name; none for anything else.
std::optional<DocumentTextAlignment> documentTextAlignmentFromName(std::string_view name);

} // namespace morvane
