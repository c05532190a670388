/*
 * Translates edit kinds to their stored names and back through one table, so `delete_` is written,
 * and read again, as "delete".
 */
#include "features/edits/domain/book_edit_kind.h"

#include "core/model/enum_names.h"

namespace morvane {
namespace {

constexpr std::array<const char *, 4> kNames = { "insert", "replace", "delete", "append" };

} // namespace

const char *bookEditKindName(BookEditKind kind)
{
    return enumName(kNames, kind);
}

std::optional<BookEditKind> bookEditKindFromName(std::string_view name)
{
    return enumFromName<BookEditKind>(kNames, name);
}

} // namespace morvane
