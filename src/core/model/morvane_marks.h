// The vocabulary of run marks, one place for the editor, the Word and PDF codecs, notes and edit
// proposals: plain styles, styles that carry a value after a prefix, and anchors. Anchors tie a
// note or an edit proposal to a stretch of text and are not styles. Unknown marks are kept and
// carried along by every edit.
#pragma once

#include <QColor>
#include <QString>
#include <QStringView>

#include <optional>

namespace morvane {

class MorvaneMarks
{
public:
    static constexpr QStringView kBold = u"bold";
    static constexpr QStringView kItalic = u"italic";
    static constexpr QStringView kUnderline = u"underline";
    static constexpr QStringView kStrikethrough = u"strikethrough";
    // Raised and lowered, smaller text.
    static constexpr QStringView kSuperscript = u"superscript";
    static constexpr QStringView kSubscript = u"subscript";

    // Followed by a colour value (see parseColour): text colour and background colour.
    static constexpr QStringView kColorPrefix = u"color:";
    static constexpr QStringView kHighlightPrefix = u"highlight:";
    // Followed by the URL the run links to.
    static constexpr QStringView kHyperlinkPrefix = u"hyperlink:";

    // Anchors, followed by the note id or the edit id.
    static constexpr QStringView kNotePrefix = u"note:";
    static constexpr QStringView kEditPrefix = u"edit:";

    static bool isAnchor(QStringView mark)
    {
        return mark.startsWith(kNotePrefix) || mark.startsWith(kEditPrefix);
    }

    // prefix + value, e.g. withValue(kColorPrefix, u"#B3261E") is "color:#B3261E".
    static QString withValue(QStringView prefix, QStringView value)
    {
        return prefix.toString().append(value);
    }
    // The part after `prefix` when `mark` begins with it; none otherwise.
    static std::optional<QString> valueOf(QStringView mark, QStringView prefix);

    // A colour value: hexadecimal, optionally after "#"; six digits are red, green, blue (opaque),
    // eight are alpha, red, green, blue. None for anything else: the mark is then not drawn.
    static std::optional<QColor> parseColour(QStringView value);
};

} // namespace morvane
