/*
 * Takes the value out of a prefixed mark and reads hexadecimal colours, giving none for a
 * mismatch.
 */
#include "core/model/morvane_marks.h"

namespace morvane {

std::optional<QString> MorvaneMarks::valueOf(QStringView mark, QStringView prefix)
{
    if (!mark.startsWith(prefix))
        return std::nullopt;
    return mark.mid(prefix.size()).toString();
}

std::optional<QColor> MorvaneMarks::parseColour(QStringView value)
{
    if (value.startsWith(u'#'))
        value = value.mid(1);
    if (value.size() != 6 && value.size() != 8)
        return std::nullopt;
    // toUInt() alone would also accept surrounding blanks.
    for (const QChar c : value) {
        if (!(c >= u'0' && c <= u'9') && !(c >= u'a' && c <= u'f') && !(c >= u'A' && c <= u'F'))
            return std::nullopt;
    }
    bool ok = false;
    const uint digits = value.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // Six digits are made opaque; eight carry alpha first, so "80FF0000" is red at alpha 128.
    return QColor::fromRgba(value.size() == 6 ? (0xFF000000u | digits) : digits);
}

} // namespace morvane
