// What the Word codec exchanges with the DOCX package writer and reader: paragraphs with one of
// the house styles and plain run properties, and tables of such paragraphs. The package halves
// know WordprocessingML; the chapter mapping knows the book model; neither knows the other.
#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace morvane {

// Each value is written with its own style id (see docxStyleId).
enum class DocxParagraphStyle {
    normal,
    heading1,
    heading2,
    heading3,
    heading4,
    subtitle,
    caption,
    quote,
    codeBlock,
    footnote,
    listBullet,
    listDash,
    listNumber,
    listNumberAlpha,
    listNumberRoman,
};

enum class DocxAlignment { left, center, right, justify };
enum class DocxVerticalScript { baseline, superscript, subscript };

struct DocxRun
{
    // May hold "\n" (a line break) and "\t" (a tab); the package writer turns them into elements.
    QString text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    DocxVerticalScript script = DocxVerticalScript::baseline;
    QString colour; // empty: none
    QString highlight; // empty: none
    QString hyperlink; // empty: none

    friend bool operator==(const DocxRun &, const DocxRun &) = default;
};

struct DocxParagraph
{
    QList<DocxRun> runs;
    DocxParagraphStyle style = DocxParagraphStyle::normal;
    DocxAlignment alignment = DocxAlignment::left;
    bool pageBreakBefore = false;
    // The list level of a list paragraph; 0 is the style's own level.
    int indentLevel = 0;
    // A numbering instance of its own (a list that starts again from 1); 0: the style's numbering.
    int numberingId = 0;

    friend bool operator==(const DocxParagraph &, const DocxParagraph &) = default;
};

struct DocxTableCell
{
    QList<DocxParagraph> paragraphs;
    // The cell is the lower part of a vertically merged cell and holds nothing of its own.
    bool continuesMerge = false;

    friend bool operator==(const DocxTableCell &, const DocxTableCell &) = default;
};

struct DocxTableRow
{
    QList<DocxTableCell> cells;

    friend bool operator==(const DocxTableRow &, const DocxTableRow &) = default;
};

struct DocxTable
{
    QList<DocxTableRow> rows;

    friend bool operator==(const DocxTable &, const DocxTable &) = default;
};

using DocxContent = std::variant<DocxParagraph, DocxTable>;

struct DocxDocument
{
    QList<DocxContent> content;
    // The title of the package's core properties; none when the file has none.
    std::optional<QString> title;
};

// "Normal", "Heading1", ... "ListNumberRoman".
QString docxStyleId(DocxParagraphStyle style);
// Exact match of one of our style ids; none for anything else.
std::optional<DocxParagraphStyle> docxStyleFromId(QStringView id);
// The display name written into the styles part ("heading 1", "List Bullet", ...).
QString docxStyleName(DocxParagraphStyle style);
// Our style whose display name equals `name` without regard to case; none for anything else.
std::optional<DocxParagraphStyle> docxStyleFromName(QStringView name);

} // namespace morvane
