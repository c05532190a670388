/*
 * Small books are built in memory, run through BookToDocx::encode and DocxPackageWriter::write,
 * and the parts of the resulting package are compared with the XML expected of them. The
 * definitions of styles and numbering are also asked of the writer directly, without a book.
 * Comparisons are mostly substring matches on serialized XML, so the order of elements and
 * attributes counts as much as their values. The last test sets a stop request that outlives the
 * call and has to be withdrawn before other exports can run.
 */
#include "core/base/worker_pools.h"
#include "features/word/domain/book_to_docx.h"
#include "features/word/domain/word_exceptions.h"
#include "features/word/domain/word_messages.h"
#include "features/word/infrastructure/docx_package_writer.h"
#include "support/test_registry.h"
#include "word_test_book.h"

#include <QScopeGuard>
#include <QTest>
#include <QXmlStreamReader>

using namespace morvane;
using namespace morvane::test;

namespace {

// Reading a package with this list gives back just those parts that are in it, so the keys of the
// result show which ones were written.
const QStringList kAllParts { docx::kContentTypesPart, docx::kPackageRelsPart,
    docx::kDocumentRelsPart, docx::kDocumentPart, docx::kStylesPart, docx::kNumberingPart,
    docx::kCorePropertiesPart };

// A failure here may come from the encoding or from the writing, as both steps run.
QByteArray exported(const QList<MorvaneDocument> &chapters)
{
    return DocxPackageWriter::write(BookToDocx::encode(chapters, QStringLiteral("Книга")));
}

QString documentOf(const QByteArray &package)
{
    return QString::fromUtf8(packagePart(package, docx::kDocumentPart));
}

// An error also makes atEnd() true, so the loop ends on broken XML as well and hasError() tells
// the two endings apart. XML cut short, or empty, counts as an error.
bool wellFormed(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs each as a test; a Q_OBJECT
// class in a .cpp needs the .moc included at the end.
class TestDocxPackageWriter : public QObject
{
    Q_OBJECT

private slots:
    void writesThePartsAWordProcessorNeeds()
    {
        const QByteArray plain = exported({ chapter("c", { text("a", "Текст") }) });
        QStringList names = DocxZip::read(plain, kAllParts).keys();
        // The keys of a hash come in no fixed order. Sorted by code unit, "[" (0x5B) precedes "_"
        // (0x5F), which precedes "w".
        names.sort();
        QCOMPARE(names,
            QStringList({ "[Content_Types].xml", "_rels/.rels", "word/_rels/document.xml.rels",
                "word/document.xml", "word/styles.xml" }));
        // A book without lists has no numbering part, so the content types must not declare one.
        QVERIFY(!packagePart(plain, docx::kContentTypesPart).contains("numbering"));

        const QByteArray listed = exported(
            { chapter("c", { text("a", "Пункт", MorvaneBlockType::unorderedListItem) }) });
        const QHash<QString, QByteArray> parts = DocxZip::read(listed, kAllParts);
        QVERIFY(parts.contains(docx::kNumberingPart));
        QVERIFY(!parts.contains(docx::kCorePropertiesPart)); // the title is not carried
        // The numbering part has to be announced twice: its type here, and its relationship from
        // the document below.
        QVERIFY(parts.value(docx::kContentTypesPart).contains("/word/numbering.xml"));
        QVERIFY(parts.value(docx::kDocumentRelsPart).contains("Target=\"numbering.xml\""));
        for (const QByteArray &part : parts)
            QVERIFY(wellFormed(part));
    }

    void textKeepsLineBreaksTabsAndEscapes()
    {
        // U+0001 is not allowed in XML 1.0, and 0xD800 is followed by "ё", so it is half a
        // character without its other half. Both are dropped, while the whole pair of U+1F600
        // stays.
        const QString document = documentOf(exported({ chapter("c",
            { text(
                "a", QStringLiteral("а<б&в\"\nг\tд\u0001е") + QChar(0xD800) + "ё\U0001F600") }) }));
        // A line break and a tab split the text into separate w:t elements within one run.
        QVERIFY2(
            document.contains("<w:r><w:t xml:space=\"preserve\">а&lt;б&amp;в&quot;</w:t><w:br/>"
                              "<w:t xml:space=\"preserve\">г</w:t><w:tab/>"
                              "<w:t xml:space=\"preserve\">деё\U0001F600</w:t></w:r>"),
            qPrintable(document));
        QVERIFY(wellFormed(document.toUtf8()));
    }

    void paragraphsCarryStyleAlignmentBreaksAndNumbering()
    {
        using T = MorvaneBlockType;
        const QString document
            = documentOf(exported({ chapter("c1", { text("a", "Глава 1", T::chapterLabel) }),
                chapter("c2",
                    { text("b", "пункт", T::unorderedListItem, { { "indent", 2 } }),
                        text("c", "первый", T::orderedListItem),
                        text("d", "абзац", T::paragraph, { { "textAlign", "justify" } }),
                        text("e", "снова", T::orderedListItem) }) }));
        QVERIFY(document.contains("<w:p><w:pPr><w:pStyle w:val=\"Subtitle\"/><w:jc "
                                  "w:val=\"center\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr>"));
        // The second chapter opens with a paragraph holding nothing but a page break. The indent
        // of 2 goes straight into w:ilvl.
        QVERIFY(document.contains("<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p><w:p><w:pPr>"
                                  "<w:pStyle w:val=\"ListBullet\"/><w:numPr><w:ilvl w:val=\"2\"/>"
                                  "<w:numId w:val=\"1\"/></w:numPr></w:pPr>"));
        // The first numbered item has no w:numPr of its own: the properties close right after the
        // style, which brings the numbering.
        QVERIFY(document.contains("<w:p><w:pPr><w:pStyle w:val=\"ListNumber\"/></w:pPr>"));
        QVERIFY(document.contains("<w:p><w:pPr><w:jc w:val=\"both\"/></w:pPr>"));
        // The plain paragraph ended the list, so this item starts another one under its own
        // number, 6, the next after the 5 used by a style.
        QVERIFY(document.contains("<w:pPr><w:pStyle w:val=\"ListNumber\"/><w:numPr><w:ilvl "
                                  "w:val=\"0\"/><w:numId w:val=\"6\"/></w:numPr></w:pPr>"));
        // Sizes are in twentieths of a point, 1440 to the inch: a page of 8.5 by 11 inches with
        // margins of one inch.
        QVERIFY(document.contains("<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar "
                                  "w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" "
                                  "w:left=\"1440\" w:header=\"720\" w:footer=\"720\""));
    }

    void runPropertiesAndLinks()
    {
        const QByteArray package = exported({ chapter("c",
            { block("a", MorvaneBlockType::paragraph,
                { MorvaneTextRun("все",
                      { "bold", "italic", "strikethrough", "underline", "color:#336699",
                          "highlight:00ff00", "subscript" }),
                    MorvaneTextRun("ссылка", { "hyperlink:https://example.org/?a=1&b=2" }),
                    MorvaneTextRun(
                        " своя", { "hyperlink:https://example.org/?a=1&b=2", "color:FF0000" }),
                    MorvaneTextRun("скрипт", { "hyperlink:javascript:alert(1)" }) }) }) });
        const QString document = documentOf(package);
        // The order is that of the schema, not of the marks: underline was given before the
        // colours but is written after them. w:highlight takes colour names, so 00ff00 becomes
        // "green".
        QVERIFY(document.contains("<w:rPr><w:b/><w:i/><w:strike/><w:color w:val=\"336699\"/>"
                                  "<w:highlight w:val=\"green\"/><w:u w:val=\"single\"/>"
                                  "<w:vertAlign w:val=\"subscript\"/></w:rPr>"));
        // One link element for both runs; only the run without a look of its own looks a link.
        QVERIFY2(document.contains(
                     "<w:hyperlink r:id=\"rIdLink1\"><w:r><w:rPr><w:color w:val=\"0000FF\"/>"
                     "<w:u w:val=\"single\"/></w:rPr><w:t xml:space=\"preserve\">ссылка</w:t>"
                     "</w:r><w:r><w:rPr><w:color w:val=\"FF0000\"/></w:rPr>"),
            qPrintable(document));
        // This also shows that the javascript run got no link element.
        QCOMPARE(document.count("<w:hyperlink"), 1);
        const QString rels = QString::fromUtf8(packagePart(package, docx::kDocumentRelsPart));
        // The Id must equal the r:id in the document, and the ampersand of the address is escaped
        // in the attribute.
        QVERIFY(
            rels.contains("Id=\"rIdLink1\" Type=\"http://schemas.openxmlformats.org/"
                          "officeDocument/2006/relationships/hyperlink\" "
                          "Target=\"https://example.org/?a=1&amp;b=2\" TargetMode=\"External\""));
        QVERIFY(!rels.contains("javascript"));
    }

    void stylesAndNumberingDefinitions()
    {
        const QString styles = QString::fromUtf8(DocxPackageWriter::stylesXml());
        // w:sz counts half points, so 24 is 12 pt, and the 48 of Heading1 below is 24 pt.
        QVERIFY(styles.contains("<w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Times New Roman\" "
                                "w:hAnsi=\"Times New Roman\"/><w:sz w:val=\"24\"/>"));
        QVERIFY(styles.contains("<w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>"));
        QVERIFY(styles.contains(
            "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
            "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/><w:pPr>"
            "<w:keepNext/><w:spacing w:before=\"480\" w:after=\"240\"/><w:outlineLvl w:val=\"0\"/>"
            "</w:pPr><w:rPr><w:b/><w:sz w:val=\"48\"/></w:rPr></w:style>"));
        QVERIFY(styles.contains("w:styleId=\"CodeBlock\"><w:name w:val=\"Code Block\"/>"));
        QVERIFY(styles.contains("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"F5F5F5\"/>"));
        QVERIFY(styles.contains("<w:name w:val=\"List Number Roman\"/><w:basedOn "
                                "w:val=\"Normal\"/><w:qFormat/><w:pPr><w:numPr><w:ilvl "
                                "w:val=\"0\"/><w:numId w:val=\"5\"/>"));
        QVERIFY(wellFormed(styles.toUtf8()));

        DocxDocument restarted;
        DocxParagraph again;
        again.style = DocxParagraphStyle::listNumber;
        // The numbering XML depends on the document: a paragraph with this id calls for the extra
        // w:num checked below.
        again.numberingId = 6;
        restarted.content.append(again);
        const QString numbering = QString::fromUtf8(DocxPackageWriter::numberingXml(restarted));
        // "%3" stands for the counter of the third level, whose w:ilvl is 2 as levels count from
        // zero.
        QVERIFY(numbering.contains("<w:lvl w:ilvl=\"2\"><w:start w:val=\"1\"/><w:numFmt "
                                   "w:val=\"decimal\"/><w:lvlText w:val=\"%3.\"/><w:lvlJc "
                                   "w:val=\"left\"/><w:pPr><w:ind w:left=\"1440\" "
                                   "w:hanging=\"360\"/></w:pPr></w:lvl>"));
        QVERIFY(
            numbering.contains("<w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"•\"/><w:lvlJc "
                               "w:val=\"left\"/><w:pPr><w:ind w:left=\"720\" "
                               "w:hanging=\"360\"/></w:pPr><w:rPr><w:rFonts w:ascii=\"Symbol\""));
        QVERIFY(numbering.contains("<w:lvlText w:val=\"%1)\"/>"));
        QVERIFY(numbering.contains("<w:num w:numId=\"5\"><w:abstractNumId w:val=\"4\"/></w:num>"));
        // Number 6 reuses abstract definition 1; the start override makes it count from 1 instead
        // of continuing an earlier list of that definition.
        QVERIFY(numbering.contains("<w:num w:numId=\"6\"><w:abstractNumId w:val=\"1\"/>"
                                   "<w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"1\"/>"));
        QVERIFY(wellFormed(numbering.toUtf8()));
    }

    // A quitting program does not wait for a document nobody will see: the writing stops at the
    // next paragraph, with the author's words for why.
    void aQuitStopsTheWriting()
    {
        askWorkersToStop();
        // The guard runs on every way out, including the return inside QFAIL; without it the
        // exports of later tests would be stopped too.
        const auto goOn = qScopeGuard(&letWorkersGoOn);
        try {
            exported({ chapter("c", { text("a", "Текст") }) });
            QFAIL("written while the program quits");
        } catch (const WordExportException &error) {
            QCOMPARE(error.message(), word_messages::stoppedByQuit());
        }
    }
};

MORVANE_TEST(TestDocxPackageWriter)
#include "tst_docx_package_writer.moc"
