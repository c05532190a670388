/*
 * Turns a DocxDocument into the bytes of a Word package: each part is rendered to XML in memory
 * and the parts are then zipped together. DocumentWriter renders the body first, because only that
 * pass finds the link targets and gives them the ids that the document's relationships must
 * repeat. Two tables, kLooks and kLists, hold the house styles and list kinds, and the styles, the
 * numbering and the body's list references all draw on kLists so that their ids agree.
 * WordprocessingML parts go through PartWriter, which prefixes names with "w", while content types
 * and relationships use a default namespace through xmlPart. Child elements are written in the
 * order the schema fixes, so calls within one element cannot be freely rearranged.
 */
#include "features/word/infrastructure/docx_package_writer.h"

#include "core/base/worker_pools.h"
#include "features/word/domain/docx_highlight.h"
#include "features/word/domain/word_exceptions.h"
#include "features/word/domain/word_messages.h"
#include "features/word/infrastructure/docx_names.h"
#include "features/word/infrastructure/docx_zip.h"

#include <QMap>
#include <QXmlStreamWriter>

#include <array>

namespace morvane {
namespace {

using docx::kWordNs;

// WordprocessingML numbers list levels 0 to 8. Both the list definitions and the restart overrides
// run over this range, and a paragraph's indentLevel has to stay within it for its ilvl to find a
// level defined here.
constexpr int kListLevels = 9;

// XML 1.0 admits only these single code units (and whole surrogate pairs); anything else would
// make the part unreadable.
bool isXmlCharacter(char16_t c)
{
    // Surrogates, 0xD800 to 0xDFFF, fall in the gap between the last two ranges, so half of a
    // valid pair is refused as well. A caller has to recognise pairs before asking about single
    // units; writeText does.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
        || (c >= 0xE000 && c <= 0xFFFD);
}

// A writer of one WordprocessingML part with the "w" and "r" prefixes declared on its root.
class PartWriter
{
public:
    // The XML declaration is written at once, so a root must follow through startRoot. The writer
    // keeps the pointer and appends to the array as it goes, so the array has to outlive it, and
    // its content is complete only after finish.
    explicit PartWriter(QByteArray *out)
        : m_xml(out)
    {
        m_xml.writeStartDocument(QStringLiteral("1.0"), true);
    }

    QXmlStreamWriter &xml() { return m_xml; }

    void startRoot(const QString &name, bool withRelationships = false)
    {
        // A namespace written before any element is held back and declared on the next one
        // started, which is the root. From then on the stream writer finds the prefix by the URI,
        // so the other methods pass kWordNs and never spell out "w:".
        m_xml.writeNamespace(kWordNs, QStringLiteral("w"));
        if (withRelationships)
            m_xml.writeNamespace(docx::kRelationshipsNs, QStringLiteral("r"));
        start(name);
    }
    void start(const QString &name) { m_xml.writeStartElement(kWordNs, name); }
    void end() { m_xml.writeEndElement(); }
    // Works only while a start tag is still open, that is straight after start or empty and before
    // any child or text.
    void attribute(const QString &name, const QString &value)
    {
        m_xml.writeAttribute(kWordNs, name, value);
    }
    // <w:name/>, or <w:name w:val="value"/>.
    void empty(const QString &name, const QString &value = {})
    {
        m_xml.writeEmptyElement(kWordNs, name);
        // Null, not empty, means "no value": an empty string that is not null still gives
        // w:val="".
        if (!value.isNull())
            attribute(QStringLiteral("val"), value);
    }
    // For elements whose attributes are not a single w:val, such as w:pgSz with w:w and w:h. The
    // keys are plain Latin-1 names without a prefix, and they are written in the order listed.
    void empty(const QString &name, std::initializer_list<std::pair<const char *, QString>> attrs)
    {
        m_xml.writeEmptyElement(kWordNs, name);
        for (const auto &[key, value] : attrs)
            attribute(QString::fromLatin1(key), value);
    }
    void finish() { m_xml.writeEndDocument(); }

private:
    QXmlStreamWriter m_xml;
};

QString number(int value)
{
    return QString::number(value);
}

// ---- document.xml --------------------------------------------------------------------------

class DocumentWriter
{
public:
    explicit DocumentWriter(QByteArray *out)
        : m_part(out)
    { }

    // Good for one call per writer, since it starts the root and finishes the document. The
    // section properties come last because the schema wants them as the final child of the body.
    void write(const DocxDocument &document)
    {
        m_part.startRoot(QStringLiteral("document"), true);
        m_part.start(QStringLiteral("body"));
        for (const DocxContent &content : document.content) {
            // Checked once per top-level block, so a long table is finished before a quit is
            // noticed. The exception leaves the XML half written; the buffers of the callers here
            // are locals and go with it.
            if (workersClosing())
                throw WordExportException(word_messages::stoppedByQuit());
            if (const auto *paragraph = std::get_if<DocxParagraph>(&content))
                writeParagraph(*paragraph);
            else
                writeTable(std::get<DocxTable>(content));
        }
        writeSection();
        m_part.end();
        m_part.end();
        m_part.finish();
    }

    // Link target -> relationship id, in the order the links first appear.
    const QList<std::pair<QString, QString>> &links() const { return m_linkOrder; }

private:
    // Measures are twentieths of a point, 1440 to the inch: 12240 by 15840 is 8.5 by 11 inches,
    // and one-inch margins leave 9360, or 6.5 inches, for the text. Header and footer sit half an
    // inch from the edge.
    void writeSection()
    {
        m_part.start(QStringLiteral("sectPr"));
        m_part.empty(QStringLiteral("pgSz"), { { "w", number(12240) }, { "h", number(15840) } });
        m_part.empty(QStringLiteral("pgMar"),
            { { "top", number(1440) }, { "right", number(1440) }, { "bottom", number(1440) },
                { "left", number(1440) }, { "header", number(720) }, { "footer", number(720) },
                { "gutter", number(0) } });
        m_part.end();
    }

    void writeTable(const DocxTable &table)
    {
        m_part.start(QStringLiteral("tbl"));
        for (const DocxTableRow &row : table.rows) {
            m_part.start(QStringLiteral("tr"));
            for (const DocxTableCell &cell : row.cells) {
                m_part.start(QStringLiteral("tc"));
                // A vMerge without a value continues the merge from the cell above. The cell
                // itself is still written, with its paragraphs, so that the columns of the row
                // keep their places; tcPr has to come before them.
                if (cell.continuesMerge) {
                    m_part.start(QStringLiteral("tcPr"));
                    m_part.empty(QStringLiteral("vMerge"));
                    m_part.end();
                }
                for (const DocxParagraph &paragraph : cell.paragraphs)
                    writeParagraph(paragraph);
                if (cell.paragraphs.isEmpty()) // a cell must end with a paragraph
                    writeParagraph({});
                m_part.end();
            }
            m_part.end();
        }
        m_part.end();
    }

    void writeParagraph(const DocxParagraph &paragraph)
    {
        // The break gets a paragraph of its own ahead of the real one, so a single DocxParagraph
        // with this flag becomes two w:p elements.
        if (paragraph.pageBreakBefore) {
            m_part.start(QStringLiteral("p"));
            m_part.start(QStringLiteral("r"));
            m_part.empty(QStringLiteral("br"), { { "type", QStringLiteral("page") } });
            m_part.end();
            m_part.end();
        }
        m_part.start(QStringLiteral("p"));
        writeParagraphProperties(paragraph);
        const QList<DocxRun> &runs = paragraph.runs;
        // The index moves inside the body, by one for a plain run and by a whole group for a link.
        // With targets x, x, none, x the result is a link of two runs, a plain run and a second
        // link; both links carry the same relationship id.
        for (qsizetype i = 0; i < runs.size();) {
            if (runs[i].hyperlink.isEmpty()) {
                writeRun(runs[i++], false);
                continue;
            }
            // Neighbouring runs of one link share one link element.
            m_part.start(QStringLiteral("hyperlink"));
            // The id sits in the relationships namespace, hence the "r" prefix that write asks
            // startRoot to declare. It must be written before the first run closes the start tag.
            m_part.xml().writeAttribute(
                docx::kRelationshipsNs, QStringLiteral("id"), linkId(runs[i].hyperlink));
            const QString target = runs[i].hyperlink;
            // The first pass always matches, since target was taken from the run at i, so the
            // outer loop is sure to advance.
            while (i < runs.size() && runs[i].hyperlink == target)
                writeRun(runs[i++], true);
            m_part.end();
        }
        m_part.end();
    }

    void writeParagraphProperties(const DocxParagraph &paragraph)
    {
        // Relies on the order of the enum: listBullet and whatever is declared after it count as
        // lists here, whereas listOf goes by the table. A new list style needs both a place after
        // listBullet and a row in kLists.
        const bool list = paragraph.style >= DocxParagraphStyle::listBullet;
        // A level 0 item without a numbering of its own needs no numPr, because its style already
        // names the list at level 0.
        const bool ownNumbering = list && (paragraph.indentLevel > 0 || paragraph.numberingId > 0);
        const bool normal = paragraph.style == DocxParagraphStyle::normal;
        // A paragraph without pPr is Normal, left aligned and in no list, so the element can be
        // left out.
        if (normal && paragraph.alignment == DocxAlignment::left && !ownNumbering)
            return;
        m_part.start(QStringLiteral("pPr"));
        if (!normal)
            m_part.empty(QStringLiteral("pStyle"), docxStyleId(paragraph.style));
        if (ownNumbering) {
            m_part.start(QStringLiteral("numPr"));
            m_part.empty(QStringLiteral("ilvl"), number(paragraph.indentLevel));
            // Once numPr is written it has to name the list too. A listDash item at indentLevel 1
            // with numberingId 0 gets ilvl 1 and numId 3, the style's own list; with numberingId 8
            // it gets numId 8.
            const int numId = paragraph.numberingId > 0 ? paragraph.numberingId
                                                        : styleNumberingId(paragraph.style);
            m_part.empty(QStringLiteral("numId"), number(numId));
            m_part.end();
        }
        // Left writes nothing, as none of the styles written here sets an alignment. Justified
        // text is called "both" in WordprocessingML.
        switch (paragraph.alignment) {
        case DocxAlignment::left:
            break;
        case DocxAlignment::center:
            m_part.empty(QStringLiteral("jc"), QStringLiteral("center"));
            break;
        case DocxAlignment::right:
            m_part.empty(QStringLiteral("jc"), QStringLiteral("right"));
            break;
        case DocxAlignment::justify:
            m_part.empty(QStringLiteral("jc"), QStringLiteral("both"));
            break;
        }
        m_part.end();
    }

    void writeRun(const DocxRun &run, bool inLink)
    {
        m_part.start(QStringLiteral("r"));
        // A link shows as one unless the author gave it a look of its own.
        const bool linkLook = inLink && !run.underline && run.colour.isEmpty();
        const QString colour = linkLook ? QStringLiteral("0000FF") : run.colour;
        const bool underline = run.underline || linkLook;
        const bool any = run.bold || run.italic || run.strikethrough || !colour.isEmpty()
            || !run.highlight.isEmpty() || underline || run.script != DocxVerticalScript::baseline;
        if (any) {
            // The order of the schema: b, i, strike, color, highlight, u, vertAlign.
            m_part.start(QStringLiteral("rPr"));
            if (run.bold)
                m_part.empty(QStringLiteral("b"));
            if (run.italic)
                m_part.empty(QStringLiteral("i"));
            if (run.strikethrough)
                m_part.empty(QStringLiteral("strike"));
            if (!colour.isEmpty())
                m_part.empty(QStringLiteral("color"), colour);
            if (!run.highlight.isEmpty())
                m_part.empty(QStringLiteral("highlight"), docxHighlightName(run.highlight));
            if (underline)
                m_part.empty(QStringLiteral("u"), QStringLiteral("single"));
            if (run.script != DocxVerticalScript::baseline)
                m_part.empty(QStringLiteral("vertAlign"),
                    run.script == DocxVerticalScript::superscript ? QStringLiteral("superscript")
                                                                  : QStringLiteral("subscript"));
            m_part.end();
        }
        writeText(run.text);
        m_part.end();
    }

    // "\n" becomes a line break and "\t" a tab, as Word keeps them; characters XML cannot hold
    // are left out.
    void writeText(const QString &text)
    {
        // Gathers characters until a break, a tab or the end of the text, so that "ab\tc" gives
        // one text element, a tab and another text element rather than one element per character.
        QString pending;
        const auto flush = [&] {
            if (pending.isEmpty())
                return;
            m_part.start(QStringLiteral("t"));
            // Without this attribute, spaces at either end of the text would be dropped on
            // reading, and words split over two runs would join up.
            m_part.xml().writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
            m_part.xml().writeCharacters(pending);
            m_part.end();
            pending.clear();
        };
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            // Pairs are taken whole before the single-unit test, which would refuse both halves.
            // The inner ++i steps over the low half; a high half at the very end of the text fails
            // the bounds check and falls through to be dropped.
            if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                pending.append(c).append(text[++i]);
            } else if (c == u'\n') {
                flush();
                m_part.empty(QStringLiteral("br"));
            } else if (c == u'\t') {
                flush();
                m_part.empty(QStringLiteral("tab"));
            } else if (c != u'\r' && isXmlCharacter(c.unicode())) {
                pending.append(c); // a lone surrogate is no character and is left out
            }
        }
        flush();
    }

    // Gives each distinct target one id, however often it is linked: the first becomes rIdLink1,
    // the next new one rIdLink2. The id is made before the insert, hence the + 1.
    QString linkId(const QString &target)
    {
        auto it = m_linkIds.constFind(target);
        if (it != m_linkIds.cend())
            return *it;
        const QString id = QStringLiteral("rIdLink%1").arg(m_linkIds.size() + 1);
        m_linkIds.insert(target, id);
        m_linkOrder.append({ target, id });
        return id;
    }

    // Defined further down, because it looks the style up in kLists, which needs this class's end
    // behind it.
    static int styleNumberingId(DocxParagraphStyle style);

    PartWriter m_part;
    QHash<QString, QString> m_linkIds;
    // Kept beside the hash because QHash has no stable order; the relationships are written from
    // this list, so equal documents give equal parts.
    QList<std::pair<QString, QString>> m_linkOrder;
};

// ---- numbering -----------------------------------------------------------------------------

struct ListDefinition
{
    DocxParagraphStyle style;
    // The w:num id, from 1. The abstract definition behind it is always this minus one, so ids 1
    // to 5 stand over abstract ids 0 to 4.
    int numberingId;
    const char16_t *format;
    const char16_t *text; // "%1" stands for the level's own number
    // Null for counted lists, whose numbers keep the font of the text.
    const char16_t *bulletFont;
};

// The ids must stay 1 to the size of the table without gaps: numberingXml takes any larger
// numberingId for a restarted list. A sixth row would therefore claim id 6, which until then is
// free for documents to use.
constexpr std::array<ListDefinition, 5> kLists { {
    { DocxParagraphStyle::listBullet, 1, u"bullet", u"•", u"Symbol" },
    { DocxParagraphStyle::listNumber, 2, u"decimal", u"%1.", nullptr },
    { DocxParagraphStyle::listDash, 3, u"bullet", u"-", u"Courier New" },
    { DocxParagraphStyle::listNumberAlpha, 4, u"lowerLetter", u"%1)", nullptr },
    { DocxParagraphStyle::listNumberRoman, 5, u"upperRoman", u"%1.", nullptr },
} };

const ListDefinition *listOf(DocxParagraphStyle style)
{
    for (const ListDefinition &list : kLists) {
        if (list.style == style)
            return &list;
    }
    return nullptr;
}

int DocumentWriter::styleNumberingId(DocxParagraphStyle style)
{
    const ListDefinition *list = listOf(style);
    return list ? list->numberingId : 0;
}

bool isList(const DocxParagraph &paragraph)
{
    return listOf(paragraph.style) != nullptr;
}

// Every paragraph of the document, those in table cells included.
template <typename Fn> void forEachParagraph(const DocxDocument &document, Fn fn)
{
    for (const DocxContent &content : document.content) {
        if (const auto *paragraph = std::get_if<DocxParagraph>(&content)) {
            fn(*paragraph);
            continue;
        }
        for (const DocxTableRow &row : std::get<DocxTable>(content).rows) {
            for (const DocxTableCell &cell : row.cells) {
                for (const DocxParagraph &paragraph : cell.paragraphs)
                    fn(paragraph);
            }
        }
    }
}

// Decides whether the package gets a numbering part at all. It goes by the style alone, whatever
// the paragraph's numberingId.
bool hasLists(const DocxDocument &document)
{
    bool any = false;
    forEachParagraph(document, [&](const DocxParagraph &paragraph) { any |= isList(paragraph); });
    return any;
}

// ---- styles ----------------------------------------------------------------------------------

struct StyleLook
{
    DocxParagraphStyle style;
    bool nextNormal;
    bool keepNext;
    int before; // -1: not set
    int after;
    int indent; // left and right, 0: none
    // Counted from 0, so heading1 has 0 and heading4 has 3. Word builds its navigation and
    // contents from these levels.
    int outlineLevel; // -1: none
    const char16_t *shading;
    bool bold;
    bool italic;
    const char16_t *colour;
    int size; // half-points, 0: inherited
    const char16_t *font;
};

constexpr std::array<StyleLook, 9> kLooks { {
    { DocxParagraphStyle::heading1, true, true, 480, 240, 0, 0, nullptr, true, false, nullptr, 48,
        nullptr },
    { DocxParagraphStyle::heading2, true, true, 360, 200, 0, 1, nullptr, true, false, nullptr, 36,
        nullptr },
    { DocxParagraphStyle::heading3, true, true, 280, 160, 0, 2, nullptr, true, false, nullptr, 28,
        nullptr },
    { DocxParagraphStyle::heading4, true, true, 200, 120, 0, 3, nullptr, true, false, nullptr, 26,
        nullptr },
    { DocxParagraphStyle::subtitle, true, false, -1, 200, 0, -1, nullptr, false, true, u"5A5A5A",
        28, nullptr },
    { DocxParagraphStyle::caption, false, false, 120, 120, 0, -1, nullptr, false, false, u"595959",
        20, nullptr },
    { DocxParagraphStyle::quote, true, false, 200, 200, 720, -1, nullptr, false, true, u"404040", 0,
        nullptr },
    { DocxParagraphStyle::codeBlock, false, false, 120, 120, 360, -1, u"F5F5F5", false, false,
        nullptr, 20, u"Courier New" },
    { DocxParagraphStyle::footnote, false, false, -1, 60, 0, -1, nullptr, false, false, u"666666",
        18, nullptr },
} };

void writeFonts(PartWriter &part, const QString &font)
{
    part.empty(QStringLiteral("rFonts"), { { "ascii", font }, { "hAnsi", font } });
}

// Continues a style that startStyle has opened and leaves it open for the caller to end. The
// sequence is the schema's: next, qFormat, pPr, rPr, and within pPr keepNext, shd, spacing, ind,
// outlineLvl.
void writeStyleLook(PartWriter &part, const StyleLook &look)
{
    if (look.nextNormal)
        part.empty(QStringLiteral("next"), QStringLiteral("Normal"));
    part.empty(QStringLiteral("qFormat"));
    part.start(QStringLiteral("pPr"));
    if (look.keepNext)
        part.empty(QStringLiteral("keepNext"));
    if (look.shading)
        part.empty(QStringLiteral("shd"),
            { { "val", QStringLiteral("clear") }, { "color", QStringLiteral("auto") },
                { "fill", QString::fromUtf16(look.shading) } });
    // An unset "before" is left out rather than written as 0, so the value is inherited; "after"
    // is written in either case.
    if (look.before >= 0)
        part.empty(QStringLiteral("spacing"),
            { { "before", number(look.before) }, { "after", number(look.after) } });
    else
        part.empty(QStringLiteral("spacing"), { { "after", number(look.after) } });
    if (look.indent > 0)
        part.empty(QStringLiteral("ind"),
            { { "left", number(look.indent) }, { "right", number(look.indent) } });
    if (look.outlineLevel >= 0)
        part.empty(QStringLiteral("outlineLvl"), number(look.outlineLevel));
    part.end();
    part.start(QStringLiteral("rPr"));
    if (look.font)
        writeFonts(part, QString::fromUtf16(look.font));
    if (look.bold)
        part.empty(QStringLiteral("b"));
    if (look.italic)
        part.empty(QStringLiteral("i"));
    if (look.colour)
        part.empty(QStringLiteral("color"), QString::fromUtf16(look.colour));
    if (look.size > 0)
        part.empty(QStringLiteral("sz"), number(look.size));
    part.end();
}

// Opens the element and leaves it open: the caller adds the properties and calls end. Normal is
// marked as the default and gets no basedOn, since it would otherwise be based on itself.
void startStyle(PartWriter &part, DocxParagraphStyle style)
{
    part.start(QStringLiteral("style"));
    part.attribute(QStringLiteral("type"), QStringLiteral("paragraph"));
    if (style == DocxParagraphStyle::normal)
        part.attribute(QStringLiteral("default"), QStringLiteral("1"));
    part.attribute(QStringLiteral("styleId"), docxStyleId(style));
    part.empty(QStringLiteral("name"), docxStyleName(style));
    if (style != DocxParagraphStyle::normal)
        part.empty(QStringLiteral("basedOn"), QStringLiteral("Normal"));
}

// For the parts whose attributes carry no namespace, which PartWriter would prefix. The callback
// writes exactly one root element between the start and end of the document.
QByteArray xmlPart(const std::function<void(QXmlStreamWriter &)> &write)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    write(xml);
    xml.writeEndDocument();
    return bytes;
}

// The numbering flag must match the parts that write puts in the package, so that no type is
// declared for a part that is not there.
QByteArray contentTypesXml(bool numbering)
{
    return xmlPart([&](QXmlStreamWriter &xml) {
        xml.writeDefaultNamespace(docx::kContentTypesNs);
        xml.writeStartElement(docx::kContentTypesNs, QStringLiteral("Types"));
        const auto entry = [&](const char *element, const char *key, const QString &keyValue,
                               const QString &type) {
            xml.writeEmptyElement(docx::kContentTypesNs, QString::fromLatin1(element));
            xml.writeAttribute(QString::fromLatin1(key), keyValue);
            xml.writeAttribute(QStringLiteral("ContentType"), type);
        };
        // Defaults go by file extension, overrides by full part name. The overrides are needed
        // because the document and styles parts would otherwise count as plain application/xml;
        // their names start with a slash, which the constants lack.
        entry("Default", "Extension", QStringLiteral("rels"),
            QStringLiteral("application/vnd.openxmlformats-package.relationships+xml"));
        entry("Default", "Extension", QStringLiteral("xml"), QStringLiteral("application/xml"));
        const QString wml = QStringLiteral("application/vnd.openxmlformats-officedocument."
                                           "wordprocessingml.");
        entry("Override", "PartName", QLatin1Char('/') + docx::kDocumentPart,
            wml + QStringLiteral("document.main+xml"));
        entry("Override", "PartName", QLatin1Char('/') + docx::kStylesPart,
            wml + QStringLiteral("styles+xml"));
        if (numbering)
            entry("Override", "PartName", QLatin1Char('/') + docx::kNumberingPart,
                wml + QStringLiteral("numbering+xml"));
        xml.writeEndElement();
    });
}

QByteArray relationshipsXml(const QList<docx::Relationship> &relationships)
{
    return xmlPart([&](QXmlStreamWriter &xml) {
        const QString &ns = docx::kPackageRelationshipsNs;
        xml.writeDefaultNamespace(ns);
        xml.writeStartElement(ns, QStringLiteral("Relationships"));
        for (const docx::Relationship &relationship : relationships) {
            xml.writeEmptyElement(ns, QStringLiteral("Relationship"));
            xml.writeAttribute(QStringLiteral("Id"), relationship.id);
            xml.writeAttribute(QStringLiteral("Type"), relationship.type);
            xml.writeAttribute(QStringLiteral("Target"), relationship.target);
            // Without this mode a target is read as a path inside the package, so a web link would
            // point to a part that does not exist.
            if (relationship.external)
                xml.writeAttribute(QStringLiteral("TargetMode"), QStringLiteral("External"));
        }
        xml.writeEndElement();
    });
}

} // namespace

// The body alone. The link ids in it stay without targets here, as those live in the writer that
// is dropped; write keeps its own writer for that reason.
QByteArray DocxPackageWriter::documentXml(const DocxDocument &document)
{
    QByteArray bytes;
    DocumentWriter(&bytes).write(document);
    return bytes;
}

QByteArray DocxPackageWriter::stylesXml()
{
    QByteArray bytes;
    PartWriter part(&bytes);
    part.startRoot(QStringLiteral("styles"));
    part.start(QStringLiteral("docDefaults"));
    part.start(QStringLiteral("rPrDefault"));
    part.start(QStringLiteral("rPr"));
    writeFonts(part, QStringLiteral("Times New Roman"));
    // Half-points, so 12 points. The line spacing of 240 below counts 240ths of a line under the
    // "auto" rule, which is single spacing.
    part.empty(QStringLiteral("sz"), number(24));
    part.end();
    part.end();
    part.start(QStringLiteral("pPrDefault"));
    part.start(QStringLiteral("pPr"));
    part.empty(QStringLiteral("spacing"),
        { { "after", number(0) }, { "line", number(240) },
            { "lineRule", QStringLiteral("auto") } });
    part.end();
    part.end();
    part.end();

    startStyle(part, DocxParagraphStyle::normal);
    part.empty(QStringLiteral("qFormat"));
    part.end();
    for (const StyleLook &look : kLooks) {
        startStyle(part, look.style);
        writeStyleLook(part, look);
        part.end();
    }
    // These styles carry the list themselves, so an ordinary item needs only its pStyle. The numId
    // has to be one that numberingXml writes.
    for (const ListDefinition &list : kLists) {
        startStyle(part, list.style);
        part.empty(QStringLiteral("qFormat"));
        part.start(QStringLiteral("pPr"));
        part.start(QStringLiteral("numPr"));
        part.empty(QStringLiteral("ilvl"), number(0));
        part.empty(QStringLiteral("numId"), number(list.numberingId));
        part.end();
        part.end();
        part.end();
    }
    part.end();
    part.finish();
    return bytes;
}

QByteArray DocxPackageWriter::numberingXml(const DocxDocument &document)
{
    QByteArray bytes;
    PartWriter part(&bytes);
    part.startRoot(QStringLiteral("numbering"));
    // The schema wants all abstract definitions before the first w:num, so kLists is walked once
    // here and again further down.
    for (const ListDefinition &list : kLists) {
        part.start(QStringLiteral("abstractNum"));
        part.attribute(QStringLiteral("abstractNumId"), number(list.numberingId - 1));
        for (int level = 0; level < kListLevels; ++level) {
            part.start(QStringLiteral("lvl"));
            part.attribute(QStringLiteral("ilvl"), number(level));
            part.empty(QStringLiteral("start"), number(1));
            part.empty(QStringLiteral("numFmt"), QString::fromUtf16(list.format));
            // In a level's text "%n" shows the number of level n counted from 1, while ilvl counts
            // from 0. For "%1." at level 2 this gives "%3."; bullets hold no "%1" and stay the
            // same on every level.
            part.empty(QStringLiteral("lvlText"),
                QString::fromUtf16(list.text).replace(
                    QStringLiteral("%1"), QLatin1Char('%') + number(level + 1)));
            part.empty(QStringLiteral("lvlJc"), QStringLiteral("left"));
            // Text starts at 720 on level 0 and 360 further in on each level, up to 3600 on level
            // 8. The hanging 360 puts the marker that far to the left of the text.
            part.start(QStringLiteral("pPr"));
            part.empty(QStringLiteral("ind"),
                { { "left", number(720 + 360 * level) }, { "hanging", number(360) } });
            part.end();
            if (list.bulletFont) {
                part.start(QStringLiteral("rPr"));
                writeFonts(part, QString::fromUtf16(list.bulletFont));
                part.end();
            }
            part.end();
        }
        part.end();
    }
    // Lists that count from 1 again: a numbering of their own over their style's definition.
    QMap<int, int> restarts;
    // Ids up to the table's size belong to the shared lists and are skipped. A listNumber
    // paragraph with numberingId 7 gives the entry 7 to 1, a new w:num 7 over the definition of
    // listNumber.
    forEachParagraph(document, [&](const DocxParagraph &paragraph) {
        if (const ListDefinition *list = listOf(paragraph.style);
            list && paragraph.numberingId > int(kLists.size()))
            restarts.insert(paragraph.numberingId, list->numberingId - 1);
    });
    const auto writeNum = [&](int numId, int abstractId, bool restart) {
        part.start(QStringLiteral("num"));
        part.attribute(QStringLiteral("numId"), number(numId));
        part.empty(QStringLiteral("abstractNumId"), number(abstractId));
        // Without a restart the loop does not run. With one, each level gets a start of 1, because
        // a second w:num over the same definition would otherwise go on counting from the first.
        for (int level = 0; restart && level < kListLevels; ++level) {
            part.start(QStringLiteral("lvlOverride"));
            part.attribute(QStringLiteral("ilvl"), number(level));
            part.empty(QStringLiteral("startOverride"), number(1));
            part.end();
        }
        part.end();
    };
    for (const ListDefinition &list : kLists)
        writeNum(list.numberingId, list.numberingId - 1, false);
    for (auto it = restarts.cbegin(); it != restarts.cend(); ++it)
        writeNum(it.key(), it.value(), true);
    part.end();
    part.finish();
    return bytes;
}

// The body has to be rendered before the relationships are put together, since links is empty
// until then. The numbering flag is worked out once and steers the content type, the relationship
// and the part, which must all be there or all be missing.
QByteArray DocxPackageWriter::write(const DocxDocument &document)
{
    QByteArray body;
    DocumentWriter writer(&body);
    writer.write(document);
    const bool numbering = hasLists(document);

    // Targets are relative to the folder of the document part, hence the bare file names. The
    // fixed ids cannot clash with those of linkId, which start with rIdLink.
    QList<docx::Relationship> relationships { { QStringLiteral("rIdStyles"), docx::kStylesRelType,
        QStringLiteral("styles.xml") } };
    if (numbering)
        relationships.append({ QStringLiteral("rIdNumbering"), docx::kNumberingRelType,
            QStringLiteral("numbering.xml") });
    // The target is written as the run gave it and marked external; the id is the one already in
    // the body.
    for (const auto &[target, id] : writer.links())
        relationships.append({ id, docx::kHyperlinkRelType, target, true });

    QList<DocxZip::Part> parts {
        { docx::kContentTypesPart, contentTypesXml(numbering) },
        { docx::kPackageRelsPart,
            relationshipsXml({ { QStringLiteral("rIdDocument"), docx::kOfficeDocumentRelType,
                docx::kDocumentPart } }) },
        { docx::kDocumentRelsPart, relationshipsXml(relationships) },
        { docx::kDocumentPart, body },
        { docx::kStylesPart, stylesXml() },
    };
    if (numbering)
        parts.append({ docx::kNumberingPart, numberingXml(document) });
    return DocxZip::build(parts);
}

} // namespace morvane
