// Word knows only sixteen named highlight colours; the book's highlight marks carry any colour.
// These two tables take a book colour to the nearest named one and a name back to its colour.
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace morvane {

// The named highlight for a colour value (six hex digits, in any case, "#" allowed); "yellow"
// for a colour in no row of the table.
QString docxHighlightName(QStringView colourValue);
// The colour ("FFFF00", ...) of a named highlight; none for an unknown name or "none".
std::optional<QString> docxHighlightColour(QStringView name);

// A colour value as six upper-case hex digits (an alpha part is dropped), or none when it is not
// a colour at all.
std::optional<QString> docxColourDigits(QStringView colourValue);

} // namespace morvane
