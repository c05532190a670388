#include "features/word/infrastructure/docx_package_reader.h"
#include "features/word/application/word_import_progress.h"

#include "features/word/domain/docx_highlight.h"
#include "features/word/domain/word_exceptions.h"
#include "features/word/domain/word_messages.h"
#include "features/word/infrastructure/docx_chapter_budget.h"
#include "features/word/infrastructure/docx_names.h"
#include "features/word/infrastructure/docx_xml_part.h"

#include <QHash>

namespace morvane {
namespace {

constexpr int kMaxListLevel = 8;
// basedOn chains longer than this are a loop or a hostile file.
constexpr int kMaxStyleDepth = 16;

// "On" unless w:val says otherwise: <w:b/>, <w:b w:val="1"/>, <w:b w:val="false"/>.
bool isOn(const DocxXmlPart &xml)
{
    const QString value = xml.attribute(u"val");
    return value.isNull()
        || !(value == u"0" || value == u"false" || value == u"off" || value == u"none");
}

int levelOf(const QString &value)
{
    bool ok = false;
    const int level = value.toInt(&ok);
    return ok ? std::clamp(level, 0, kMaxListLevel) : 0;
}

struct Numbering
{
    std::optional<QString> numId; // "0" switches numbering off
    std::optional<int> level;
};

// <w:numPr> at the current position.
Numbering readNumbering(DocxXmlPart &xml)
{
    Numbering numbering;
    while (xml.next() && !xml.isEnd()) {
        if (xml.is(u"ilvl"))
            numbering.level = levelOf(xml.attribute(u"val"));
        else if (xml.is(u"numId"))
            numbering.numId = xml.attribute(u"val");
        xml.skip();
    }
    return numbering;
}

struct StyleEntry
{
    QString name;
    QString basedOn;
    Numbering numbering;
    // A style can start every paragraph of it on a new page (LibreOffice's chapter headings).
    std::optional<bool> pageBreakBefore;
};

// Every style counts, of whatever type, before it is read.
QHash<QString, StyleEntry> readStyles(DocxXmlPart &xml)
{
    QHash<QString, StyleEntry> styles;
    qint64 count = 0;
    while (xml.next()) {
        if (!xml.isStart() || !xml.is(u"style"))
            continue;
        if (++count > DocxPackageReader::kMaxStyles)
            throw WordFormatException(word_messages::tooManyStyles(DocxPackageReader::kMaxStyles));
        if (xml.attribute(u"type") != u"paragraph") {
            xml.skip();
            continue;
        }
        const QString id = xml.attribute(u"styleId");
        StyleEntry entry;
        while (xml.next() && !xml.isEnd()) {
            if (xml.is(u"name"))
                entry.name = xml.attribute(u"val");
            else if (xml.is(u"basedOn"))
                entry.basedOn = xml.attribute(u"val");
            else if (xml.is(u"pPr")) {
                while (xml.next() && !xml.isEnd()) {
                    if (xml.is(u"numPr")) {
                        entry.numbering = readNumbering(xml);
                        continue;
                    }
                    if (xml.is(u"pageBreakBefore"))
                        entry.pageBreakBefore = isOn(xml);
                    xml.skip();
                }
                continue;
            }
            xml.skip();
        }
        styles.insert(id, entry);
    }
    return styles;
}

// numId -> list level -> number format. Lists and the definitions they share count together.
QHash<QString, QHash<int, QString>> readNumberFormats(DocxXmlPart &xml)
{
    QHash<QString, QHash<int, QString>> abstractFormats;
    QHash<QString, QString> abstractOfNum;
    qint64 count = 0;
    while (xml.next()) {
        if (!xml.isStart())
            continue;
        if ((xml.is(u"abstractNum") || xml.is(u"num"))
            && ++count > DocxPackageReader::kMaxListDefinitions)
            throw WordFormatException(
                word_messages::tooManyListDefinitions(DocxPackageReader::kMaxListDefinitions));
        if (xml.is(u"abstractNum")) {
            QHash<int, QString> &formats = abstractFormats[xml.attribute(u"abstractNumId")];
            while (xml.next() && !xml.isEnd()) {
                if (!xml.is(u"lvl")) {
                    xml.skip();
                    continue;
                }
                const int level = levelOf(xml.attribute(u"ilvl"));
                while (xml.next() && !xml.isEnd()) {
                    if (xml.is(u"numFmt"))
                        formats.insert(level, xml.attribute(u"val"));
                    xml.skip();
                }
            }
        } else if (xml.is(u"num")) {
            const QString numId = xml.attribute(u"numId");
            while (xml.next() && !xml.isEnd()) {
                if (xml.is(u"abstractNumId"))
                    abstractOfNum.insert(numId, xml.attribute(u"val"));
                xml.skip();
            }
        }
    }
    QHash<QString, QHash<int, QString>> formats;
    for (auto it = abstractOfNum.cbegin(); it != abstractOfNum.cend(); ++it)
        formats.insert(it.key(), abstractFormats.value(it.value()));
    return formats;
}

QList<docx::Relationship> readRelationships(DocxXmlPart &xml)
{
    QList<docx::Relationship> relationships;
    while (xml.next()) {
        if (xml.isStart() && xml.localName() == u"Relationship") {
            // An empty element repeated compresses to almost nothing, and each is kept here.
            if (relationships.size() == DocxPackageReader::kMaxRelationships)
                throw WordFormatException(
                    word_messages::tooManyRelationships(DocxPackageReader::kMaxRelationships));
            relationships.append({ xml.plainAttribute(u"Id"), xml.plainAttribute(u"Type"),
                xml.plainAttribute(u"Target"), xml.plainAttribute(u"TargetMode") == u"External" });
        }
    }
    return relationships;
}

// The end of a relationship type of that kind, the same under the standard's transitional and
// strict vocabularies ("…/2006/relationships/styles",
// "…/ooxml/officeDocument/relationships/styles").
QString kindSuffix(QStringView kind)
{
    return QStringLiteral("/relationships/") + kind.toString();
}

// Relationship id -> external link target.
QHash<QString, QString> linksOf(const QList<docx::Relationship> &relationships)
{
    QHash<QString, QString> links;
    for (const docx::Relationship &relationship : relationships) {
        if (relationship.type.endsWith(kindSuffix(u"hyperlink")) && relationship.external)
            links.insert(relationship.id, relationship.target);
    }
    return links;
}

// The relationships part of a part: "word/document.xml" -> "word/_rels/document.xml.rels".
QString relationshipsPartOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1)
        + QStringLiteral(".rels");
}

// The package part an internal relationship of `source` points to ("" for the package itself):
// relative targets count from the source's folder, "/…" from the package root. Empty when the
// target leaves the package.
QString resolvedTarget(const QString &source, const QString &target)
{
    const QString path = target.startsWith(u'/')
        ? target.mid(1)
        : source.left(source.lastIndexOf(u'/') + 1) + target;
    QStringList segments;
    for (const QString &segment : path.split(u'/', Qt::SkipEmptyParts)) {
        if (segment == u".")
            continue;
        if (segment == u"..") {
            if (segments.isEmpty())
                return {};
            segments.removeLast();
            continue;
        }
        segments.append(segment);
    }
    return segments.join(u'/');
}

// The part the first internal relationship of that kind names; `usual` when there is none, as
// packages that leave out their relationships still keep the usual names.
QString partOfKind(const QList<docx::Relationship> &relationships, const QString &source,
    QStringView kind, const QString &usual)
{
    for (const docx::Relationship &relationship : relationships) {
        if (!relationship.external && relationship.type.endsWith(kindSuffix(kind))) {
            const QString part = resolvedTarget(source, relationship.target);
            if (!part.isEmpty())
                return part;
        }
    }
    return usual;
}

std::optional<QString> readTitle(DocxXmlPart &xml)
{
    while (xml.next()) {
        if (xml.isStart() && xml.localName() == u"title"
            && xml.namespaceUri() == docx::kDublinCoreNs)
            return xml.elementText();
    }
    return std::nullopt;
}

class DocumentReader
{
public:
    DocumentReader(DocxXmlPart &xml, DocxChapterBudget &budget, QHash<QString, StyleEntry> styles,
        QHash<QString, QHash<int, QString>> formats, QHash<QString, QString> links)
        : m_xml(xml)
        , m_budget(budget)
        , m_styles(std::move(styles))
        , m_formats(std::move(formats))
        , m_links(std::move(links))
    { }

    // A part without WordprocessingML's body (another format's XML, text in a namespace or an
    // encoding read wrongly) is refused: it would import as an empty chapter, the text lost.
    QList<DocxContent> read()
    {
        QList<DocxContent> content;
        while (m_xml.next()) {
            if (m_xml.isStart() && m_xml.is(u"body")) {
                readBlocks(content);
                return content;
            }
        }
        throw WordFormatException(word_messages::noDocumentText());
    }

    // A footnote or an endnote that the text refers to, with the mark the text shows for it.
    struct NoteReference
    {
        bool endnote = false;
        QString id;
        QString mark;
    };
    const QList<NoteReference> &noteReferences() const { return m_noteReferences; }

    // The notes of a footnotes or endnotes part, by id: their paragraphs, each note's own mark
    // element given the mark its reference showed. Separators and other notes Word keeps for
    // itself carry a type and are left out.
    QHash<QString, QList<DocxContent>> readNotes(const QHash<QString, QString> &marks)
    {
        QHash<QString, QList<DocxContent>> notes;
        while (m_xml.next()) {
            if (!m_xml.isStart() || !(m_xml.is(u"footnote") || m_xml.is(u"endnote")))
                continue;
            const QString type = m_xml.attribute(u"type");
            const QString id = m_xml.attribute(u"id");
            if ((!type.isEmpty() && type != u"normal") || !marks.contains(id)) {
                m_xml.skip();
                continue;
            }
            m_noteMark = marks.value(id);
            m_noteMarkShown = false;
            QList<DocxContent> content;
            readBlocks(content);
            // A note written without its mark element still opens with its mark.
            auto *first = content.isEmpty() ? nullptr : std::get_if<DocxParagraph>(&content[0]);
            if (first && !m_noteMarkShown && !m_noteMark.isEmpty()) {
                DocxRun mark;
                mark.text = m_noteMark;
                mark.script = DocxVerticalScript::superscript;
                DocxRun space;
                space.text = QStringLiteral(" ");
                first->runs = QList<DocxRun> { mark, space } + first->runs;
            }
            notes.insert(id, content);
        }
        return notes;
    }

private:
    struct Link
    {
        bool inside = false;
        QString target;
    };

    // Paragraphs and tables up to the end of the current element.
    void readBlocks(QList<DocxContent> &content)
    {
        while (m_xml.next() && !m_xml.isEnd())
            readBlock(content);
    }

    // The element at the current position: a paragraph, a table, a container of them, or
    // something passed over.
    void readBlock(QList<DocxContent> &content)
    {
        if (m_xml.is(u"p")) {
            if (std::optional<DocxParagraph> paragraph = readParagraph())
                content.append(*paragraph);
            content.append(std::exchange(m_frames, {}));
        } else if (m_xml.is(u"tbl")) {
            content.append(readTable());
        } else if (isBlockContainer()) {
            readBlocks(content);
        } else {
            m_xml.skip();
        }
    }

    // Content controls, custom XML and tracked insertions hold text that belongs to the document.
    bool isBlockContainer() const
    {
        return m_xml.is(u"sdt") || m_xml.is(u"sdtContent") || m_xml.is(u"customXml")
            || m_xml.is(u"ins") || m_xml.is(u"moveTo");
    }

    // Calls `each` at every child element named `local` up to the end of the current element,
    // looking inside content controls; everything else is passed over.
    template <typename Each> void forEachChild(QStringView local, Each each)
    {
        while (m_xml.next() && !m_xml.isEnd()) {
            if (m_xml.is(local))
                each();
            else if (isBlockContainer())
                forEachChild(local, each);
            else
                m_xml.skip();
        }
    }

    DocxTable readTable()
    {
        DocxTable table;
        m_budget.addBlocks(1);
        forEachChild(u"tr", [&] { table.rows.append(readRow()); });
        return table;
    }

    DocxTableRow readRow()
    {
        DocxTableRow row;
        m_budget.addBlocks(1);
        forEachChild(u"tc", [&] {
            // Every cell is a tab in the row's text.
            m_budget.addRuns(1);
            m_budget.addCharacters(1);
            row.cells.append(readCell());
        });
        return row;
    }

    DocxTableCell readCell()
    {
        DocxTableCell cell;
        QList<DocxContent> content;
        while (m_xml.next() && !m_xml.isEnd()) {
            if (!m_xml.is(u"tcPr")) {
                readBlock(content);
                continue;
            }
            while (m_xml.next() && !m_xml.isEnd()) {
                if (m_xml.is(u"vMerge")) {
                    const QString value = m_xml.attribute(u"val");
                    cell.continuesMerge = value.isNull() || value == u"continue";
                }
                m_xml.skip();
            }
        }
        if (cell.continuesMerge)
            return cell;
        // A table inside the cell gives its text as more paragraphs of the cell (its own cells
        // are flat already).
        for (const DocxContent &item : content) {
            if (const auto *paragraph = std::get_if<DocxParagraph>(&item)) {
                cell.paragraphs.append(*paragraph);
                continue;
            }
            for (const DocxTableRow &row : std::get<DocxTable>(item).rows) {
                for (const DocxTableCell &inner : row.cells)
                    cell.paragraphs.append(inner.paragraphs);
            }
        }
        return cell;
    }

    // None for a paragraph that holds nothing but a page break: the next paragraph then starts
    // the page. A break before the paragraph's text starts the page with this paragraph; one
    // after all of its text (where LibreOffice puts the break of the paragraph that follows)
    // starts it with the next one. A break in the middle of the text has no block to go to.
    std::optional<DocxParagraph> readParagraph()
    {
        DocxParagraph paragraph;
        m_budget.addBlocks(1);
        paragraph.pageBreakBefore = m_pendingPageBreak;
        m_pendingPageBreak = false;
        m_pageBreakOffsets.clear();
        m_paragraphLength = 0;
        QString styleId;
        Numbering numbering;
        std::optional<bool> pageBreakBefore;
        while (m_xml.next() && !m_xml.isEnd()) {
            if (m_xml.is(u"pPr"))
                readParagraphProperties(paragraph, styleId, numbering, pageBreakBefore);
            else
                readInline(paragraph, {});
        }
        applyStyle(paragraph, styleId, numbering);
        // A style's break before the document's first paragraph makes no empty page in a word
        // processor, and must not make one here.
        if (pageBreakBefore.value_or(m_paragraphSeen && stylePageBreak(styleId)))
            paragraph.pageBreakBefore = true;
        m_paragraphSeen = true;
        if (m_pageBreakOffsets.isEmpty())
            return paragraph;
        const qsizetype length = textLength(paragraph.runs);
        if (length == 0) {
            m_pendingPageBreak = true;
            return std::nullopt;
        }
        if (m_pageBreakOffsets.contains(0))
            paragraph.pageBreakBefore = true;
        if (m_pageBreakOffsets.contains(length))
            m_pendingPageBreak = true;
        return paragraph;
    }

    static qsizetype textLength(const QList<DocxRun> &runs)
    {
        qsizetype length = 0;
        for (const DocxRun &run : runs)
            length += run.text.size();
        return length;
    }

    void readParagraphProperties(DocxParagraph &paragraph, QString &styleId, Numbering &numbering,
        std::optional<bool> &pageBreakBefore)
    {
        while (m_xml.next() && !m_xml.isEnd()) {
            if (m_xml.is(u"pStyle")) {
                styleId = m_xml.attribute(u"val");
            } else if (m_xml.is(u"numPr")) {
                numbering = readNumbering(m_xml);
                continue;
            } else if (m_xml.is(u"jc")) {
                const QString value = m_xml.attribute(u"val");
                if (value == u"center")
                    paragraph.alignment = DocxAlignment::center;
                else if (value == u"right" || value == u"end")
                    paragraph.alignment = DocxAlignment::right;
                else if (value == u"both" || value == u"justify")
                    paragraph.alignment = DocxAlignment::justify;
                else
                    paragraph.alignment = DocxAlignment::left;
            } else if (m_xml.is(u"pageBreakBefore")) {
                pageBreakBefore = isOn(m_xml);
            }
            m_xml.skip();
        }
    }

    // The element at the current position inside a paragraph: a run, a link, or a container of
    // runs; deleted text and everything else is passed over.
    void readInline(DocxParagraph &paragraph, const Link &link)
    {
        if (m_xml.is(u"r")) {
            readRun(paragraph, link);
        } else if (m_xml.is(u"hyperlink")) {
            const QString id = m_xml.relationshipAttribute(u"id");
            const Link inner { true, id.isEmpty() ? QString() : m_links.value(id) };
            while (m_xml.next() && !m_xml.isEnd())
                readInline(paragraph, inner);
        } else if (m_xml.is(u"ins") || m_xml.is(u"moveTo") || m_xml.is(u"sdt")
            || m_xml.is(u"sdtContent") || m_xml.is(u"smartTag") || m_xml.is(u"customXml")
            || m_xml.is(u"fldSimple") || m_xml.is(u"dir") || m_xml.is(u"bdo")) {
            while (m_xml.next() && !m_xml.isEnd())
                readInline(paragraph, link);
        } else {
            m_xml.skip(); // w:del, w:moveFrom, w:sdtPr, bookmarks, proofing marks, ...
        }
    }

    void readRun(DocxParagraph &paragraph, const Link &link)
    {
        DocxRun run;
        QString shading;
        bool hasUnderline = false;
        // The text is counted as it grows: one run can hold any number of text elements.
        qsizetype counted = 0;
        const auto count = [&] {
            m_budget.addCharacters(run.text.size() - counted);
            counted = run.text.size();
        };
        while (m_xml.next() && !m_xml.isEnd()) {
            count();
            if (m_xml.is(u"rPr")) {
                readRunProperties(run, shading, hasUnderline);
                continue;
            }
            if (m_xml.is(u"t")) {
                // Counted piece by piece: one text element may hold any amount of text.
                m_xml.readText([&](QStringView piece) {
                    run.text += piece;
                    count();
                });
                continue;
            }
            if (m_xml.is(u"tab") || m_xml.is(u"ptab"))
                run.text += u'\t';
            else if (m_xml.is(u"cr"))
                run.text += u'\n';
            else if (m_xml.is(u"footnoteReference") || m_xml.is(u"endnoteReference"))
                referToNote(run);
            else if (m_xml.is(u"footnoteRef") || m_xml.is(u"endnoteRef")) {
                run.text += m_noteMark;
                run.script = DocxVerticalScript::superscript;
                m_noteMarkShown = true;
            } else if (m_xml.is(u"noBreakHyphen"))
                run.text += QChar(0x2011);
            else if (m_xml.is(u"softHyphen"))
                run.text += QChar(0x00AD);
            else if (m_xml.is(u"br")) {
                if (m_xml.attribute(u"type") == u"page")
                    m_pageBreakOffsets.append(m_paragraphLength + run.text.size());
                else
                    run.text += u'\n';
            } else if (m_xml.is(u"drawing") || m_xml.is(u"pict") || isAlternativeContent()) {
                readFrames();
                continue;
            }
            m_xml.skip(); // w:delText, w:instrText, pictures and the like carry no text of ours
        }
        // Inside a link, the look every link has is not the author's own formatting.
        const bool linkBlue = run.colour.compare(u"0000FF", Qt::CaseInsensitive) == 0;
        if (link.inside && linkBlue)
            run.colour.clear();
        run.underline = hasUnderline && (!link.inside || (!run.colour.isEmpty() && !linkBlue));
        if (run.highlight.isEmpty() && !shading.isEmpty() && shading != u"auto")
            run.highlight = shading;
        run.hyperlink = link.target;
        count();
        if (run.text.isEmpty())
            return;
        m_paragraphLength += run.text.size();
        // A word processor splits text of one look into runs wherever it was edited: they are
        // one run here.
        if (!paragraph.runs.isEmpty() && looksAlike(paragraph.runs.last(), run)) {
            paragraph.runs.last().text += run.text;
            return;
        }
        m_budget.addRuns(1);
        paragraph.runs.append(run);
    }

    static bool looksAlike(const DocxRun &first, DocxRun second)
    {
        second.text = first.text;
        return first == second;
    }

    bool isAlternativeContent() const
    {
        return m_xml.localName() == u"AlternateContent"
            && m_xml.namespaceUri() == docx::kMarkupCompatibilityNs;
    }

    // The text boxes of a drawing, whose paragraphs follow the paragraph the drawing stands in;
    // consumes the element. Word writes a drawing twice, for newer and for older readers, as
    // alternatives of which only the first that holds text is read.
    void readFrames()
    {
        const bool alternatives = isAlternativeContent();
        bool found = false;
        while (m_xml.next() && !m_xml.isEnd()) {
            if (alternatives && found) {
                m_xml.skip();
                continue;
            }
            const qsizetype before = m_frames.size();
            if (m_xml.is(u"txbxContent"))
                readTextBox();
            else
                readFrames();
            found = m_frames.size() > before;
        }
    }

    // The box's paragraphs are read as paragraphs of their own, in the middle of the paragraph
    // that anchors it, whose own state is kept aside meanwhile.
    void readTextBox()
    {
        QList<DocxContent> frames = std::exchange(m_frames, {});
        const bool pendingPageBreak = std::exchange(m_pendingPageBreak, false);
        const QList<qsizetype> pageBreakOffsets = m_pageBreakOffsets;
        const qsizetype paragraphLength = m_paragraphLength;
        QList<DocxContent> box;
        readBlocks(box);
        m_pendingPageBreak = pendingPageBreak;
        m_pageBreakOffsets = pageBreakOffsets;
        m_paragraphLength = paragraphLength;
        // Appended to, not copied: a paragraph may anchor any number of boxes.
        frames.append(std::move(box));
        m_frames = std::move(frames);
    }

    // A note's text lives in a part of its own: the reference shows the note's number, raised
    // as a word processor shows it, and the note is gathered at the end of the chapter. A
    // reference with a mark of its own ("*") is followed by that mark as text.
    void referToNote(DocxRun &run)
    {
        m_budget.addRuns(1); // the note follows the text once more for every reference
        NoteReference reference { m_xml.is(u"endnoteReference"), m_xml.attribute(u"id"), {} };
        const QString custom = m_xml.attribute(u"customMarkFollows");
        if (custom.isNull() || custom == u"0" || custom == u"false" || custom == u"off") {
            reference.mark = QString::number(++m_noteNumber);
            run.text += reference.mark;
            run.script = DocxVerticalScript::superscript;
        }
        m_noteReferences.append(reference);
    }

    void readRunProperties(DocxRun &run, QString &shading, bool &hasUnderline)
    {
        while (m_xml.next() && !m_xml.isEnd()) {
            if (m_xml.is(u"b"))
                run.bold = isOn(m_xml);
            else if (m_xml.is(u"i"))
                run.italic = isOn(m_xml);
            else if (m_xml.is(u"strike") || m_xml.is(u"dstrike"))
                run.strikethrough = run.strikethrough || isOn(m_xml);
            else if (m_xml.is(u"u"))
                hasUnderline = isOn(m_xml);
            else if (m_xml.is(u"vertAlign")) {
                const QString value = m_xml.attribute(u"val");
                run.script = value == u"superscript" ? DocxVerticalScript::superscript
                    : value == u"subscript"          ? DocxVerticalScript::subscript
                                                     : DocxVerticalScript::baseline;
            } else if (m_xml.is(u"color")) {
                const QString value = m_xml.attribute(u"val");
                run.colour = value == u"auto" ? QString() : value;
            } else if (m_xml.is(u"highlight")) {
                run.highlight = docxHighlightColour(m_xml.attribute(u"val")).value_or(QString());
            } else if (m_xml.is(u"shd")) {
                shading = m_xml.attribute(u"fill");
            }
            m_xml.skip();
        }
    }

    // The paragraph's style by id, else by the style's display name; its list kind from the
    // number format of its numbering, given directly or through its style.
    void applyStyle(DocxParagraph &paragraph, const QString &styleId, Numbering numbering)
    {
        paragraph.style = styleFor(styleId);
        // Numbered headings ("1. Начало") are still headings: their numbers count chapters, not
        // the items of a list.
        if (paragraph.style >= DocxParagraphStyle::heading1
            && paragraph.style <= DocxParagraphStyle::heading4)
            return;
        const Numbering fromStyle = styleNumbering(styleId);
        const QString numId = numbering.numId.value_or(fromStyle.numId.value_or(QString()));
        const int level = numbering.level.value_or(fromStyle.level.value_or(0));
        if (numId.isEmpty() || numId == u"0")
            return;
        const bool ourList = paragraph.style >= DocxParagraphStyle::listBullet;
        const auto formats = m_formats.constFind(numId);
        const QString format = formats == m_formats.cend() ? QString() : formats->value(level);
        if (format == u"none") { // numbering that shows no number is no list
            if (ourList)
                paragraph.style = DocxParagraphStyle::normal;
            return;
        }
        paragraph.indentLevel = level;
        if (format.isEmpty())
            paragraph.style = ourList ? paragraph.style : DocxParagraphStyle::listBullet;
        else if (format == u"bullet")
            paragraph.style = DocxParagraphStyle::listBullet;
        else if (format == u"lowerLetter")
            paragraph.style = DocxParagraphStyle::listNumberAlpha;
        else if (format == u"upperRoman")
            paragraph.style = DocxParagraphStyle::listNumberRoman;
        else // decimal and every other way of counting
            paragraph.style = DocxParagraphStyle::listNumber;
    }

    DocxParagraphStyle styleFor(const QString &styleId) const
    {
        if (std::optional<DocxParagraphStyle> ours = docxStyleFromId(styleId))
            return *ours;
        const auto entry = m_styles.constFind(styleId);
        if (entry == m_styles.cend())
            return DocxParagraphStyle::normal;
        return docxStyleFromName(entry->name).value_or(DocxParagraphStyle::normal);
    }

    // Whether a style, or one it is based on, starts its paragraphs on a new page.
    bool stylePageBreak(QString styleId) const
    {
        for (int depth = 0; depth < kMaxStyleDepth && !styleId.isEmpty(); ++depth) {
            const auto entry = m_styles.constFind(styleId);
            if (entry == m_styles.cend())
                break;
            if (entry->pageBreakBefore)
                return *entry->pageBreakBefore;
            styleId = entry->basedOn;
        }
        return false;
    }

    // The numbering a style gives, looked up through the styles it is based on.
    Numbering styleNumbering(QString styleId) const
    {
        Numbering numbering;
        for (int depth = 0; depth < kMaxStyleDepth && !styleId.isEmpty(); ++depth) {
            const auto entry = m_styles.constFind(styleId);
            if (entry == m_styles.cend())
                break;
            if (!numbering.level)
                numbering.level = entry->numbering.level;
            if (entry->numbering.numId) {
                numbering.numId = entry->numbering.numId;
                break;
            }
            styleId = entry->basedOn;
        }
        return numbering;
    }

    DocxXmlPart &m_xml;
    DocxChapterBudget &m_budget;
    QHash<QString, StyleEntry> m_styles;
    QHash<QString, QHash<int, QString>> m_formats;
    QHash<QString, QString> m_links;
    bool m_pendingPageBreak = false;
    bool m_paragraphSeen = false;
    // Where the current paragraph's page breaks stand, in characters of its text before them.
    QList<qsizetype> m_pageBreakOffsets;
    // The length of the current paragraph's text so far: a page break asks for it, and a
    // paragraph may hold any number of them.
    qsizetype m_paragraphLength = 0;
    QList<NoteReference> m_noteReferences;
    int m_noteNumber = 0;
    // The mark of the note being read, for its own mark element.
    QString m_noteMark;
    bool m_noteMarkShown = false;
    // The text boxes of the paragraph being read, to follow it.
    QList<DocxContent> m_frames;
};

// The notes the text refers to, in the order of their references, as footnote paragraphs after
// the text: they are part of what the author wrote.
void appendNotes(QList<DocxContent> &content, DocxChapterBudget &budget,
    const QList<DocumentReader::NoteReference> &references,
    const QHash<QString, QList<DocxContent>> &footnotes,
    const QHash<QString, QList<DocxContent>> &endnotes)
{
    for (const DocumentReader::NoteReference &reference : references) {
        const QList<DocxContent> note
            = (reference.endnote ? endnotes : footnotes).value(reference.id);
        for (DocxContent item : note) {
            if (auto *paragraph = std::get_if<DocxParagraph>(&item)) {
                paragraph->style = DocxParagraphStyle::footnote;
                paragraph->pageBreakBefore = false;
            }
            budget.addContent(item);
            content.append(std::move(item));
        }
    }
}

// The package's parts, each opened as it is read: its declared size held to what the cap of its
// kind may take in the archive, and the parts the import may read held together to what the
// package's cap may take, before the text's are inflated. Their text is counted against the caps
// themselves as it is read (DocxXmlPart).
class Package
{
public:
    Package(const QByteArray &bytes, const std::atomic_bool *stop)
        : m_zip(DocxZip::open(bytes))
        , m_stop(stop)
    { }

    bool contains(const QString &name) const { return m_zip.find(name).has_value(); }

    // What the parts may read to at most, and what they take in the archive.
    qint64 reserve(QStringList names) const
    {
        names.removeDuplicates();
        qint64 declared = 0;
        qint64 stored = 0;
        for (const QString &name : std::as_const(names)) {
            if (const std::optional<ZipReader::Entry> entry = m_zip.find(name)) {
                declared += entry->size;
                stored += entry->stored;
            }
        }
        if (declared > DocxZip::kMaxStoredPackageBytes)
            throw WordFormatException(word_messages::tooLarge());
        return stored;
    }

    // None when the package has no such part. A part whose text may take no more than `maxBytes`
    // is refused with `tooLarge` of that cap, which names the part, when it is declared larger
    // than such a text is in any encoding, and as it is read past it.
    // `kind` is what the refusals of its markup and its encoding name it.
    std::unique_ptr<DocxXmlPart> open(const QString &name, word_messages::WordPart kind,
        qint64 maxBytes, QString (*tooLarge)(qint64), DocxMarkupBudget &markup,
        const DocxChapterBudget *text = nullptr)
    {
        const std::optional<ZipReader::Entry> entry = m_zip.find(name);
        if (!entry)
            return nullptr;
        if (entry->size > DocxZip::storedBytesFor(maxBytes))
            throw WordFormatException(tooLarge(maxBytes));
        return std::make_unique<DocxXmlPart>(m_zip.stream(*entry), word_messages::inPart(kind),
            DocxPartSize { entry->size, maxBytes, tooLarge }, markup, text, m_stop);
    }

private:
    ZipReader m_zip;
    const std::atomic_bool *m_stop;
};

DocxDocument readPackage(const QByteArray &bytes, const std::atomic_bool *stop,
    DocxMarkupBudget &markup, WordImportProgress *progress)
{
    using Reader = DocxPackageReader;
    Package package(bytes, stop);
    const auto relationshipsOf = [&](const QString &part) {
        const std::unique_ptr<DocxXmlPart> xml = package.open(relationshipsPartOf(part),
            word_messages::WordPart::relationships, Reader::kMaxRelationshipsPartBytes,
            word_messages::relationshipsPartTooLarge, markup);
        return xml ? readRelationships(*xml) : QList<docx::Relationship>();
    };

    const QList<docx::Relationship> packageRelationships = relationshipsOf(QString());
    const QString documentPart
        = partOfKind(packageRelationships, QString(), u"officeDocument", docx::kDocumentPart);
    const QString corePart = partOfKind(
        packageRelationships, QString(), u"metadata/core-properties", docx::kCorePropertiesPart);
    if (!package.contains(documentPart))
        throw WordFormatException(word_messages::noDocumentText());
    const QList<docx::Relationship> documentRelationships = relationshipsOf(documentPart);
    const QString stylesPart
        = partOfKind(documentRelationships, documentPart, u"styles", docx::kStylesPart);
    const QString numberingPart
        = partOfKind(documentRelationships, documentPart, u"numbering", docx::kNumberingPart);
    const QString footnotesPart
        = partOfKind(documentRelationships, documentPart, u"footnotes", docx::kFootnotesPart);
    const QString endnotesPart
        = partOfKind(documentRelationships, documentPart, u"endnotes", docx::kEndnotesPart);
    const qint64 stored
        = package.reserve({ relationshipsPartOf(QString()), relationshipsPartOf(documentPart),
            documentPart, corePart, stylesPart, numberingPart, footnotesPart,
            relationshipsPartOf(footnotesPart), endnotesPart, relationshipsPartOf(endnotesPart) });
    if (progress)
        progress->partsSized(stored);

    QHash<QString, StyleEntry> styles;
    if (const auto xml = package.open(stylesPart, word_messages::WordPart::styles,
            Reader::kMaxStylesPartBytes, word_messages::stylesPartTooLarge, markup))
        styles = readStyles(*xml);
    QHash<QString, QHash<int, QString>> formats;
    if (const auto xml = package.open(numberingPart, word_messages::WordPart::lists,
            Reader::kMaxStylesPartBytes, word_messages::listsPartTooLarge, markup))
        formats = readNumberFormats(*xml);
    DocxChapterBudget budget;
    const std::unique_ptr<DocxXmlPart> xml
        = package.open(documentPart, word_messages::WordPart::text, Reader::kMaxDocumentPartBytes,
            word_messages::textPartTooLarge, markup, &budget);
    DocumentReader reader(*xml, budget, styles, formats, linksOf(documentRelationships));
    DocxDocument document;
    document.content = reader.read();

    // The notes, read only when the text refers to one.
    QHash<QString, QString> footnoteMarks;
    QHash<QString, QString> endnoteMarks;
    for (const DocumentReader::NoteReference &reference : reader.noteReferences())
        (reference.endnote ? endnoteMarks : footnoteMarks).insert(reference.id, reference.mark);
    const auto readNotesOf = [&](const QHash<QString, QString> &marks, const QString &part) {
        if (marks.isEmpty())
            return QHash<QString, QList<DocxContent>>();
        // The notes part alone may make no more than a chapter; what the chapter takes of it is
        // counted as it is taken, once for every reference.
        DocxChapterBudget notesBudget;
        const std::unique_ptr<DocxXmlPart> notesXml
            = package.open(part, word_messages::WordPart::notes, Reader::kMaxDocumentPartBytes,
                word_messages::notesPartTooLarge, markup, &notesBudget);
        if (!notesXml)
            return QHash<QString, QList<DocxContent>>();
        DocumentReader notesReader(
            *notesXml, notesBudget, styles, formats, linksOf(relationshipsOf(part)));
        return notesReader.readNotes(marks);
    };
    appendNotes(document.content, budget, reader.noteReferences(),
        readNotesOf(footnoteMarks, footnotesPart), readNotesOf(endnoteMarks, endnotesPart));
    if (const auto core = package.open(corePart, word_messages::WordPart::properties,
            Reader::kMaxPropertiesPartBytes, word_messages::propertiesPartTooLarge, markup))
        document.title = readTitle(*core);
    return document;
}

} // namespace

DocxDocument DocxPackageReader::read(const QByteArray &package, const std::atomic_bool *stop,
    DocxMarkupBudget *markup, WordImportProgress *progress)
{
    try {
        DocxMarkupBudget own;
        DocxMarkupBudget &counted = markup ? *markup : own;
        counted.reportTo(progress);
        return readPackage(package, stop, counted, progress);
    } catch (const ZipReadException &error) {
        DocxZip::refuse(error, package);
    }
}

} // namespace morvane
