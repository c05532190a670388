/*
 * Turns the chapters of a book into one DocxDocument, a model of paragraphs and runs. encode walks
 * the chapters in order and hands each block to encodeBlock, which sets the paragraph's style,
 * alignment, indent and page break and passes its text runs to encodeRun. encode itself adds what
 * depends on a block's place: the page break between chapters and the numbering of lists.
 * Alignment or indent metadata of the wrong type falls back to a plain value instead of failing.
 */
#include "features/word/domain/book_to_docx.h"

#include "core/model/morvane_block_keys.h"
#include "core/model/morvane_marks.h"
#include "core/text/link_target.h"
#include "features/word/domain/docx_highlight.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace morvane {
namespace {

DocxParagraphStyle styleOf(MorvaneBlockType type)
{
    switch (type) {
    case MorvaneBlockType::chapterLabel:
        return DocxParagraphStyle::subtitle;
    case MorvaneBlockType::heading:
        return DocxParagraphStyle::heading1;
    case MorvaneBlockType::paragraph:
        return DocxParagraphStyle::normal;
    case MorvaneBlockType::blockquote:
        return DocxParagraphStyle::quote;
    case MorvaneBlockType::unorderedListItem:
        return DocxParagraphStyle::listBullet;
    case MorvaneBlockType::orderedListItem:
        return DocxParagraphStyle::listNumber;
    }
    // The switch has no default, so a compiler that checks enum switches can point out a block
    // type without a style; this line answers a value outside the enumerators.
    return DocxParagraphStyle::normal;
}

DocxAlignment alignmentOf(const MorvaneBlock &block)
{
    const Json &align = block.metadata().value(MorvaneBlockKeys::kTextAlign);
    if (!align.is_string())
        return DocxAlignment::left;
    const std::string value = align.get<std::string>();
    if (value == "center")
        return DocxAlignment::center;
    if (value == "right")
        return DocxAlignment::right;
    // "both" is the name the Word format itself uses for justified text.
    if (value == "justify" || value == "both")
        return DocxAlignment::justify;
    return DocxAlignment::left;
}

int indentOf(const MorvaneBlock &block)
{
    const Json &indent = block.metadata().value(MorvaneBlockKeys::kIndent);
    if (!indent.is_number_integer())
        return 0;
    // Clamped as a 64-bit number before the cast to int, so a large value cannot wrap around: -3
    // gives 0, and a value above kMaxListLevel gives kMaxListLevel. A fraction such as 1.5 has
    // already given 0.
    return int(std::clamp<Json::number_integer_t>(
        indent.get<Json::number_integer_t>(), 0, BookToDocx::kMaxListLevel));
}

// The value of the first mark with `prefix` whose value is not empty.
QString firstValue(const MorvaneTextRun &run, QStringView prefix)
{
    for (const QString &mark : run.marks()) {
        const std::optional<QString> value = MorvaneMarks::valueOf(mark, prefix);
        if (value && !value->isEmpty())
            return *value;
    }
    return {};
}

bool isListItem(MorvaneBlockType type)
{
    return type == MorvaneBlockType::unorderedListItem || type == MorvaneBlockType::orderedListItem;
}

} // namespace

DocxRun BookToDocx::encodeRun(const MorvaneTextRun &run)
{
    DocxRun out;
    out.text = run.text();
    out.bold = run.hasMark(MorvaneMarks::kBold.toString());
    out.italic = run.hasMark(MorvaneMarks::kItalic.toString());
    out.underline = run.hasMark(MorvaneMarks::kUnderline.toString());
    out.strikethrough = run.hasMark(MorvaneMarks::kStrikethrough.toString());
    // A run has one script, so superscript wins when both marks are set.
    if (run.hasMark(MorvaneMarks::kSuperscript.toString()))
        out.script = DocxVerticalScript::superscript;
    else if (run.hasMark(MorvaneMarks::kSubscript.toString()))
        out.script = DocxVerticalScript::subscript;
    const QString colour = firstValue(run, MorvaneMarks::kColorPrefix);
    // A colour that docxColourDigits gives no digits for becomes "auto", which leaves the choice
    // to Word.
    if (!colour.isEmpty())
        out.colour = docxColourDigits(colour).value_or(QStringLiteral("auto"));
    const QString highlight = firstValue(run, MorvaneMarks::kHighlightPrefix);
    if (!highlight.isEmpty())
        out.highlight = highlight;
    const QString link = firstValue(run, MorvaneMarks::kHyperlinkPrefix);
    // A refused target costs the run its link alone; the text stays.
    if (isAllowedLinkTarget(link))
        out.hyperlink = link;
    return out;
}

DocxParagraph BookToDocx::encodeBlock(const MorvaneBlock &block, bool forcePageBreak)
{
    DocxParagraph paragraph;
    paragraph.style = styleOf(block.type());
    paragraph.pageBreakBefore = forcePageBreak || MorvaneBlockKeys::startsPage(block);
    paragraph.indentLevel = indentOf(block);
    const bool label = block.type() == MorvaneBlockType::chapterLabel;
    // A chapter label is centred whatever its metadata says, and its runs are made bold below
    // whatever their marks say.
    paragraph.alignment = label ? DocxAlignment::center : alignmentOf(block);
    for (const MorvaneTextRun &run : block.runs()) {
        DocxRun out = encodeRun(run);
        if (label)
            out.bold = true;
        paragraph.runs.append(out);
    }
    return paragraph;
}

DocxDocument BookToDocx::encode(const QList<MorvaneDocument> &chapters, const QString &title)
{
    DocxDocument document;
    document.title = title;
    int orderedLists = 0;
    int restartId = 0;
    bool inList = false;
    bool listHasOwnNumbering = false;
    for (qsizetype c = 0; c < chapters.size(); ++c) {
        const QList<MorvaneBlock> &blocks = chapters[c].blocks();
        inList = false; // a list never runs on into the next chapter
        for (qsizetype b = 0; b < blocks.size(); ++b) {
            const MorvaneBlock &block = blocks[b];
            // The first block of a later chapter starts a new page; at c == 0 nothing is forced,
            // so the book does not open with a break. A chapter without blocks adds nothing.
            DocxParagraph paragraph = encodeBlock(block, c > 0 && b == 0);
            if (!isListItem(block.type())) {
                inList = false;
            } else {
                // Bullets and numbers that follow one another form one list: number, bullet,
                // number share one numberingId. A paragraph between them ends the list, and the
                // next number starts over.
                if (!inList) {
                    inList = true;
                    listHasOwnNumbering = false;
                }
                // The first numbered list counts with the style's numbering; every later one
                // with its own, started at 1. Its bullets stay with the style's.
                if (block.type() == MorvaneBlockType::orderedListItem) {
                    if (!listHasOwnNumbering) {
                        listHasOwnNumbering = true;
                        // Counted over the whole book, so that ids do not repeat between chapters:
                        // the first numbered list gets 0, the second kFirstRestartNumberingId, the
                        // third kFirstRestartNumberingId + 1.
                        ++orderedLists;
                        restartId
                            = orderedLists == 1 ? 0 : kFirstRestartNumberingId + orderedLists - 2;
                    }
                    paragraph.numberingId = restartId;
                }
            }
            document.content.append(paragraph);
        }
    }
    return document;
}

} // namespace morvane
