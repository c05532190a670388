/*
 * Converts paragraph styles to the ids and display names used in a Word file, and back again. One
 * constant table serves both directions: a style is turned into text by indexing it, and text into
 * a style by scanning it from the first row. Nothing here changes state, so calls may come in any
 * order.
 */
#include "features/word/domain/docx_document.h"

#include <array>

namespace morvane {
namespace {

struct StyleNames
{
    DocxParagraphStyle style;
    const char16_t *id;
    const char16_t *name;
};

// Rows must stand in the order of the enumerators, because namesOf() uses a style's value as the
// index: quote has value 7 and finds its names in row 7. A row out of place would give a wrong id
// without any error.
constexpr std::array<StyleNames, 15> kStyles { {
    { DocxParagraphStyle::normal, u"Normal", u"Normal" },
    { DocxParagraphStyle::heading1, u"Heading1", u"heading 1" },
    { DocxParagraphStyle::heading2, u"Heading2", u"heading 2" },
    { DocxParagraphStyle::heading3, u"Heading3", u"heading 3" },
    { DocxParagraphStyle::heading4, u"Heading4", u"heading 4" },
    { DocxParagraphStyle::subtitle, u"Subtitle", u"Subtitle" },
    { DocxParagraphStyle::caption, u"Caption", u"Caption" },
    { DocxParagraphStyle::quote, u"Quote", u"Quote" },
    { DocxParagraphStyle::codeBlock, u"CodeBlock", u"Code Block" },
    { DocxParagraphStyle::footnote, u"Footnote", u"Footnote Text" },
    { DocxParagraphStyle::listBullet, u"ListBullet", u"List Bullet" },
    { DocxParagraphStyle::listDash, u"ListDash", u"List Dash" },
    { DocxParagraphStyle::listNumber, u"ListNumber", u"List Number" },
    { DocxParagraphStyle::listNumberAlpha, u"ListNumberAlpha", u"List Number Alpha" },
    { DocxParagraphStyle::listNumberRoman, u"ListNumberRoman", u"List Number Roman" },
} };

const StyleNames &namesOf(DocxParagraphStyle style)
{
    return kStyles[std::size_t(style)];
}

} // namespace

QString docxStyleId(DocxParagraphStyle style)
{
    return QString::fromUtf16(namesOf(style).id);
}

std::optional<DocxParagraphStyle> docxStyleFromId(QStringView id)
{
    for (const StyleNames &names : kStyles) {
        // Case counts here, unlike in docxStyleFromName(): "Heading1" is found, "heading1" is not.
        if (id == QStringView(names.id))
            return names.style;
    }
    return std::nullopt;
}

QString docxStyleName(DocxParagraphStyle style)
{
    return QString::fromUtf16(namesOf(style).name);
}

std::optional<DocxParagraphStyle> docxStyleFromName(QStringView name)
{
    for (const StyleNames &names : kStyles) {
        // Ignoring case lets "Heading 1" find the row spelled "heading 1"; spaces still count, so
        // "Heading1" finds nothing.
        if (name.compare(QStringView(names.name), Qt::CaseInsensitive) == 0)
            return names.style;
    }
    return std::nullopt;
}

} // namespace morvane
