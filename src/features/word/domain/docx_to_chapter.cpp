#include "features/word/domain/docx_to_chapter.h"

#include "core/model/morvane_block_keys.h"
#include "core/model/morvane_marks.h"
#include "core/text/link_target.h"
#include "core/text/white_space.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <utility>

#include <nlohmann/json.hpp>

namespace morvane {
namespace {

MorvaneBlockType typeOf(DocxParagraphStyle style, const QString &text)
{
    switch (style) {
    case DocxParagraphStyle::heading1:
    case DocxParagraphStyle::heading2:
    case DocxParagraphStyle::heading3:
    case DocxParagraphStyle::heading4:
        return MorvaneBlockType::heading;
    case DocxParagraphStyle::quote:
        return MorvaneBlockType::blockquote;
    case DocxParagraphStyle::listBullet:
    case DocxParagraphStyle::listDash:
        return MorvaneBlockType::unorderedListItem;
    case DocxParagraphStyle::listNumber:
    case DocxParagraphStyle::listNumberAlpha:
    case DocxParagraphStyle::listNumberRoman:
        return MorvaneBlockType::orderedListItem;
    default:
        return DocxToChapter::looksLikeChapterLabel(text) ? MorvaneBlockType::chapterLabel
                                                          : MorvaneBlockType::paragraph;
    }
}

// The marks that carry no value, a bit each.
const std::array<QStringView, 6> kPlainMarks { MorvaneMarks::kBold, MorvaneMarks::kItalic,
    MorvaneMarks::kUnderline, MorvaneMarks::kStrikethrough, MorvaneMarks::kSuperscript,
    MorvaneMarks::kSubscript };

// Every set of marks without a value, made once and sorted as a run keeps its marks: the runs of
// such a set share one list, where a novel's runs would each hold a copy costing more than the
// run itself.
const QStringList &plainMarkSet(unsigned bits)
{
    static const std::array<QStringList, 1u << kPlainMarks.size()> sets = [] {
        std::array<QStringList, 1u << kPlainMarks.size()> made;
        for (unsigned set = 0; set < made.size(); ++set) {
            for (unsigned mark = 0; mark < kPlainMarks.size(); ++mark) {
                if (set & (1u << mark))
                    made[set].append(kPlainMarks[mark].toString());
            }
            std::sort(made[set].begin(), made[set].end());
        }
        return made;
    }();
    return sets[bits];
}

QStringList marksOf(const DocxRun &run)
{
    const unsigned bits = (run.bold ? 1u : 0u) | (run.italic ? 2u : 0u) | (run.underline ? 4u : 0u)
        | (run.strikethrough ? 8u : 0u) | (run.script == DocxVerticalScript::superscript ? 16u : 0u)
        | (run.script == DocxVerticalScript::subscript ? 32u : 0u);
    QStringList marks = plainMarkSet(bits);
    // Only links a reader may safely follow; any other target leaves plain text.
    if (isAllowedLinkTarget(run.hyperlink))
        marks.append(MorvaneMarks::withValue(MorvaneMarks::kHyperlinkPrefix, run.hyperlink));
    if (!run.colour.isEmpty())
        marks.append(MorvaneMarks::withValue(MorvaneMarks::kColorPrefix, run.colour));
    if (!run.highlight.isEmpty())
        marks.append(MorvaneMarks::withValue(MorvaneMarks::kHighlightPrefix, run.highlight));
    return marks;
}

void appendMerged(QList<MorvaneTextRun> &runs, const MorvaneTextRun &run)
{
    if (!runs.isEmpty() && runs.last().sharesStyleWith(run))
        runs.last() = runs.last().withText(runs.last().text() + run.text());
    else
        runs.append(run);
}

// The look the export gives a chapter label: a centred Subtitle paragraph all of whose text is
// bold. On a paragraph that comes back as a label, that look is the label's, not the author's
// formatting, so it becomes no mark and no alignment. A label of other words comes back as the
// bold, centred paragraph it looks like, since only its words make a paragraph a label.
bool hasExportedLabelLook(const DocxParagraph &paragraph)
{
    if (paragraph.style != DocxParagraphStyle::subtitle
        || paragraph.alignment != DocxAlignment::center)
        return false;
    bool text = false;
    for (const DocxRun &run : paragraph.runs) {
        if (run.text.isEmpty())
            continue;
        if (!run.bold)
            return false;
        text = true;
    }
    return text;
}

// The ids of a chapter's blocks, documentId + "-block-" + n, made a few dozen at a time into one
// piece of text that each id is a span of: a chapter at the length limit has tens of thousands of
// blocks, and an id of its own would cost each a third more than its characters. Changing an id
// copies it first, as changing any shared string does.
class BlockIds
{
public:
    explicit BlockIds(const QString &documentId)
        : m_prefix(documentId + QStringLiteral("-block-"))
    { }

    QString id(int n)
    {
        if (n < m_first || n >= m_first + m_ends.size())
            makeFrom(n);
        const qsizetype from = n == m_first ? 0 : m_ends.at(n - m_first - 1);
        QString::DataPointer span = m_ids.data_ptr();
        span.setBegin(span.data() + from);
        span.size = m_ends.at(n - m_first) - from;
        return QString(std::move(span));
    }

private:
    static constexpr int kTogether = 64;

    void makeFrom(int first)
    {
        m_first = first;
        m_ends.clear();
        m_ids = QString();
        m_ids.reserve(kTogether * (m_prefix.size() + 6));
        for (int n = first; n < first + kTogether; ++n) {
            m_ids.append(m_prefix);
            m_ids.append(QString::number(n));
            m_ends.append(m_ids.size());
        }
    }

    QString m_prefix;
    QString m_ids;
    QList<qsizetype> m_ends;
    int m_first = 0;
};

} // namespace

bool DocxToChapter::looksLikeChapterLabel(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*ГЛАВА(?:\\s|$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(text).hasMatch();
}

QList<MorvaneTextRun> DocxToChapter::decodeRuns(const QList<DocxRun> &runs)
{
    QList<MorvaneTextRun> decoded;
    for (const DocxRun &run : runs)
        appendMerged(decoded, MorvaneTextRun(run.text, marksOf(run)));
    if (decoded.isEmpty())
        decoded.append(MorvaneTextRun());
    // A block of one run holds its text as long as the chapter is (one of several makes its text
    // anew): a copy of just its length, not the text the reading appended to, with room to
    // spare and amid what the reading lets go, which it would keep from going back.
    const QString &only = decoded.constFirst().text();
    if (decoded.size() == 1 && !only.isEmpty())
        decoded.first() = decoded.constFirst().withText(QString(only.constData(), only.size()));
    // Held as long as the chapter is: without the room appending left spare.
    decoded.squeeze();
    return decoded;
}

MorvaneBlock DocxToChapter::decodeParagraph(const DocxParagraph &paragraph, const QString &id)
{
    QString text;
    for (const DocxRun &run : paragraph.runs)
        text += run.text;
    const MorvaneBlockType type = typeOf(paragraph.style, text);
    const bool label = type == MorvaneBlockType::chapterLabel && hasExportedLabelLook(paragraph);
    QList<DocxRun> docxRuns = paragraph.runs;
    if (label) {
        for (DocxRun &run : docxRuns)
            run.bold = false;
    }
    QList<MorvaneTextRun> runs = decodeRuns(docxRuns);
    Json metadata = Json::object();
    if (paragraph.pageBreakBefore)
        metadata[std::string(MorvaneBlockKeys::kPageBreakBefore)] = true;
    switch (label ? DocxAlignment::left : paragraph.alignment) {
    case DocxAlignment::left:
        break;
    case DocxAlignment::center:
        metadata[std::string(MorvaneBlockKeys::kTextAlign)] = "center";
        break;
    case DocxAlignment::right:
        metadata[std::string(MorvaneBlockKeys::kTextAlign)] = "right";
        break;
    case DocxAlignment::justify:
        metadata[std::string(MorvaneBlockKeys::kTextAlign)] = "justify";
        break;
    }
    if (paragraph.indentLevel > 0)
        metadata[std::string(MorvaneBlockKeys::kIndent)] = paragraph.indentLevel;
    return MorvaneBlock(id, type, std::move(runs), MorvaneMetadata(std::move(metadata)));
}

MorvaneBlock DocxToChapter::decodeTableRow(const DocxTableRow &row, const QString &id)
{
    QList<MorvaneTextRun> runs;
    for (qsizetype c = 0; c < row.cells.size(); ++c) {
        const DocxTableCell &cell = row.cells[c];
        if (cell.continuesMerge)
            continue;
        // The tab keeps a cell in its column even when the row's first cell merged upwards.
        if (c > 0)
            runs.append(MorvaneTextRun(QStringLiteral("\t")));
        // Runs of different cells stay apart; within a cell, paragraphs are lines.
        QList<MorvaneTextRun> cellRuns;
        for (qsizetype p = 0; p < cell.paragraphs.size(); ++p) {
            if (p > 0)
                cellRuns.append(MorvaneTextRun(QStringLiteral("\n")));
            for (const MorvaneTextRun &run : decodeRuns(cell.paragraphs[p].runs)) {
                if (!run.text().isEmpty())
                    cellRuns.append(run);
            }
        }
        runs.append(cellRuns);
    }
    if (runs.isEmpty())
        runs.append(MorvaneTextRun());
    return MorvaneBlock(id, MorvaneBlockType::paragraph, std::move(runs));
}

MorvaneDocument DocxToChapter::decode(
    DocxDocument document, const QString &documentId, const QString &fallbackTitle)
{
    QList<MorvaneBlock> blocks;
    blocks.reserve(document.content.size());
    BlockIds ids(documentId);
    // What was read is let go a stretch of paragraphs at a time, not one by one: the blocks made
    // next are then laid down one after another in the room the stretch leaves, where with each
    // paragraph let go alone they fell among what the reading still holds, and kept some
    // megabytes of it from going back once the rest was let go.
    qsizetype letGoTo = 0;
    qsizetype made = 0;
    for (qsizetype i = 0; i < document.content.size(); ++i) {
        const DocxContent &content = document.content.at(i);
        if (const auto *paragraph = std::get_if<DocxParagraph>(&content)) {
            blocks.append(decodeParagraph(*paragraph, ids.id(int(blocks.size()))));
            made += blocks.constLast().length();
        } else {
            for (const DocxTableRow &row : std::get<DocxTable>(content).rows) {
                blocks.append(decodeTableRow(row, ids.id(int(blocks.size()))));
                made += blocks.constLast().length();
            }
        }
        if (made >= kLetGoAfterCharacters) {
            for (; letGoTo <= i; ++letGoTo)
                document.content[letGoTo] = DocxContent {};
            made = 0;
        }
    }
    document.content = {};

    QString title = document.title ? trimWhiteSpace(*document.title).toString() : QString();
    for (qsizetype i = 0; title.isEmpty() && i < blocks.size(); ++i) {
        if (blocks[i].type() == MorvaneBlockType::heading)
            title = trimWhiteSpace(blocks[i].text()).toString();
    }
    if (title.isEmpty())
        title = fallbackTitle;
    if (blocks.isEmpty())
        blocks.append(MorvaneBlock::plain(ids.id(0), MorvaneBlockType::paragraph, {}));
    return MorvaneDocument(documentId, title, std::move(blocks));
}

} // namespace morvane
