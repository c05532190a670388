// What an anchored edit does with the anchored text: adds after it, replaces it or deletes it.
#pragma once

namespace morvane {

// `delete_` only because `delete` is a keyword.
enum class DocumentAnchoredEditKind { insert, replace, delete_ };

} // namespace morvane
