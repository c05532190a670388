// What an edit proposal of the agent does; stored by name.
#pragma once

#include <optional>
#include <string_view>

namespace morvane {

// insert: new text right after the quoted passage; replace: the passage gives way to new text;
// delete_: the passage goes; append: new paragraphs as blocks after a block or at the end.
// `delete_` only because `delete` is a keyword; its stored name is "delete".
enum class BookEditKind { insert, replace, delete_, append };

const char *bookEditKindName(BookEditKind kind);
std::optional<BookEditKind> bookEditKindFromName(std::string_view name);

} // namespace morvane
