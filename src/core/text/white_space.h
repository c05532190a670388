// The white-space set of the product's texts: tab, line feed, vertical tab, form feed, carriage
// return, space, the no-break spaces U+00A0, U+202F and U+FEFF, the other Unicode space
// separators and the line and paragraph separators. A no-break space separates words like an
// ordinary blank.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace morvane {

constexpr bool isWhiteSpace(char16_t c)
{
    return (c >= 0x0009 && c <= 0x000D) || c == 0x0020 || c == 0x00A0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F
        || c == 0x3000 || c == 0xFEFF;
}

// The same set as the body of a regular-expression character class, for patterns that need it.
inline constexpr const char16_t *kWhiteSpaceClassBody
    = u"\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}"
      u"\\x{205F}\\x{3000}\\x{FEFF}";

bool containsWhiteSpace(QStringView text);

// The text without white space at either end.
QStringView trimWhiteSpace(QStringView text);

// The pieces between runs of white space; leading and trailing white space give no empty piece.
QStringList splitAtWhiteSpace(QStringView text);

} // namespace morvane
