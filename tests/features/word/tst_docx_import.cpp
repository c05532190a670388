#include "docx_fixtures.h"
#include "features/word/domain/docx_to_chapter.h"
#include "features/word/domain/word_exceptions.h"
#include "features/word/domain/word_messages.h"
#include "features/word/infrastructure/docx_package_reader.h"
#include "features/word/infrastructure/docx_word_document_codec.h"
#include "features/word/infrastructure/docx_xml_part.h"
#include "support/model_printing.h"
#include "support/test_paths.h"
#include "support/test_registry.h"
#include "support/word_novel.h"
#include "word_test_book.h"

#include <QFile>
#include <QStringEncoder>
#include <QTest>

#include <random>

#include <nlohmann/json.hpp>

#include <zlib.h>

using namespace morvane;
using namespace morvane::test;

namespace {

const QString kId = QStringLiteral("chapter-word-x");

MorvaneDocument decode(const QByteArray &bytes, const QString &fallback = QStringLiteral("Файл"))
{
    return DocxWordDocumentCodec().decode(bytes, kId, fallback);
}

QString refusal(const QByteArray &bytes)
{
    try {
        decode(bytes);
    } catch (const WordFormatException &error) {
        return error.message();
    }
    return QStringLiteral("<accepted>");
}

MorvaneTextRun run(const QString &text, QStringList marks = {})
{
    return MorvaneTextRun(text, std::move(marks));
}

QString blockId(int n)
{
    return kId + QStringLiteral("-block-") + QString::number(n);
}

QByteArray paragraph(const QByteArray &text)
{
    return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

// Sentences of a novel, a reference among them, for the long novels written as word processors
// write them.
QStringList novelSentences()
{
    return {
        QStringLiteral("Она долго смотрела в окно, за которым медленно падал первый снег."),
        QStringLiteral("— Ты опять не спишь? — спросил отец, не поднимая глаз от газеты."),
        QStringLiteral("Дорога к станции шла через берёзовую рощу и старое кладбище."),
        QStringLiteral("Никто в доме не знал, куда пропали письма из верхнего ящика."),
        QStringLiteral("Утром пришла телеграмма, и всё стало ясно без лишних слов."),
        QStringLiteral("Он вспомнил запах яблок & тёплый хлеб на столе у бабушки."),
    };
}

} // namespace

class TestDocxImport : public QObject
{
    Q_OBJECT

private slots:
    void roundTripKeepsEveryBlockTypeAndMark()
    {
        using T = MorvaneBlockType;
        const MorvaneDocument first = chapter("c1",
            { text("l", "Глава первая", T::chapterLabel), text("h", "Сад", T::heading),
                block("p", T::paragraph,
                    { run("Обычный "), run("жирный", { "bold" }), run(" курсив", { "italic" }),
                        run(" подчёркнутый", { "underline" }),
                        run(" зачёркнутый", { "strikethrough" }), run("верх", { "superscript" }),
                        run("низ", { "subscript" }), run(" красный", { "color:B3261E" }),
                        run(" жёлтый фон", { "highlight:FFFF00" }),
                        run(" ссылка", { "hyperlink:https://example.org/сад" }),
                        run(" всё сразу",
                            { "bold", "italic", "underline", "hyperlink:mailto:a@b.ru" }),
                        run(" с заметкой", { "note:n1" }), run("\nстрока\tтаб") },
                    { { "textAlign", "justify" } }),
                text("q", "Цитата", T::blockquote, { { "textAlign", "right" } }),
                text("u", "маркер", T::unorderedListItem),
                text("u2", "вложенный", T::unorderedListItem, { { "indent", 2 } }),
                text("o", "номер", T::orderedListItem),
                text("o2", "ещё номер", T::orderedListItem, { { "indent", 1 } }),
                text("b", "С новой страницы", T::paragraph, { { "pageBreakBefore", true } }),
                text("x", "Пролог", T::chapterLabel, { { "textAlign", "right" } }) });
        const MorvaneDocument second = chapter("c2", { text("s", "Вторая глава") });
        const MorvaneDocument imported
            = decode(DocxWordDocumentCodec().encode({ first, second }, QStringLiteral("Книга")));

        QList<MorvaneBlock> expected {
            block(blockId(0), T::chapterLabel, { run("Глава первая") }),
            block(blockId(1), T::heading, { run("Сад") }),
            block(blockId(2), T::paragraph,
                { run("Обычный "), run("жирный", { "bold" }), run(" курсив", { "italic" }),
                    run(" подчёркнутый", { "underline" }), run(" зачёркнутый", { "strikethrough" }),
                    run("верх", { "superscript" }), run("низ", { "subscript" }),
                    run(" красный", { "color:B3261E" }), run(" жёлтый фон", { "highlight:FFFF00" }),
                    run(" ссылка", { "hyperlink:https://example.org/сад" }),
                    // A link's own underline without a colour reads as a link's usual look.
                    run(" всё сразу", { "bold", "italic", "hyperlink:mailto:a@b.ru" }),
                    run(" с заметкой\nстрока\tтаб") },
                { { "textAlign", "justify" } }),
            block(blockId(3), T::blockquote, { run("Цитата") }, { { "textAlign", "right" } }),
            block(blockId(4), T::unorderedListItem, { run("маркер") }),
            block(blockId(5), T::unorderedListItem, { run("вложенный") }, { { "indent", 2 } }),
            block(blockId(6), T::orderedListItem, { run("номер") }),
            block(blockId(7), T::orderedListItem, { run("ещё номер") }, { { "indent", 1 } }),
            block(blockId(8), T::paragraph, { run("С новой страницы") },
                { { "pageBreakBefore", true } }),
            // Not "Глава …": a label comes back as a bold, centred paragraph.
            block(blockId(9), T::paragraph, { run("Пролог", { "bold" }) },
                { { "textAlign", "center" } }),
            block(blockId(10), T::paragraph, { run("Вторая глава") },
                { { "pageBreakBefore", true } }),
        };
        QCOMPARE(imported.blocks().size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i)
            QCOMPARE(imported.blocks()[i], expected[i]);
        // The package carries no title of its own: the first heading names the chapter.
        QCOMPARE(imported.title(), QStringLiteral("Сад"));
        QCOMPARE(imported.id(), kId);
    }

    void fileOfAnotherWordProcessor()
    {
        WordParts parts;
        // Localised ids with the built-in names; an own list style without numbers.
        parts.styles
            = "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\">"
              "<w:name w:val=\"Normal\"/></w:style>"
              "<w:style w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"Heading 1\"/>"
              "<w:basedOn w:val=\"a\"/></w:style>"
              "<w:style w:type=\"paragraph\" w:styleId=\"Заголовок3\">"
              "<w:name w:val=\"heading 3\"/></w:style>"
              "<w:style w:type=\"paragraph\" w:styleId=\"Цитата2\">"
              "<w:name w:val=\"Quote\"/></w:style>"
              "<w:style w:type=\"paragraph\" w:styleId=\"Список\">"
              "<w:name w:val=\"List Paragraph\"/><w:pPr><w:numPr><w:numId w:val=\"9\"/>"
              "</w:numPr></w:pPr></w:style>"
              "<w:style w:type=\"paragraph\" w:styleId=\"Пункт\"><w:name w:val=\"Пункт\"/>"
              "<w:basedOn w:val=\"ListeNum\"/></w:style>"
              "<w:style w:type=\"paragraph\" w:styleId=\"ListeNum\"><w:name w:val=\"Liste\"/>"
              "<w:pPr><w:numPr><w:numId w:val=\"2\"/></w:numPr></w:pPr></w:style>"
              "<w:style w:type=\"character\" w:styleId=\"1\"><w:name w:val=\"x\"/></w:style>";
        // numId 1 counts in decimals here, 2 is bullets: not the meaning of our own files.
        parts.numbering = "<w:abstractNum w:abstractNumId=\"10\"><w:lvl w:ilvl=\"0\"><w:start "
                          "w:val=\"1\"/><w:numFmt w:val=\"decimal\"/></w:lvl><w:lvl w:ilvl=\"1\">"
                          "<w:numFmt w:val=\"lowerRoman\"/></w:lvl></w:abstractNum>"
                          "<w:abstractNum w:abstractNumId=\"11\"><w:lvl w:ilvl=\"0\"><w:numFmt "
                          "w:val=\"bullet\"/></w:lvl></w:abstractNum>"
                          "<w:abstractNum w:abstractNumId=\"12\"><w:lvl w:ilvl=\"0\"><w:numFmt "
                          "w:val=\"none\"/></w:lvl></w:abstractNum>"
                          "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"10\"/></w:num>"
                          "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"11\"/></w:num>"
                          "<w:num w:numId=\"9\"><w:abstractNumId w:val=\"12\"/></w:num>";
        parts.relationships
            = "<Relationship Id=\"rId5\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
              "2006/relationships/hyperlink\" Target=\"https://ru.wikipedia.org/\" "
              "TargetMode=\"External\"/>"
              "<Relationship Id=\"rId6\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
              "2006/relationships/hyperlink\" Target=\"javascript:alert(1)\" "
              "TargetMode=\"External\"/>";
        parts.coreTitle = "  Рассказ  ";
        parts.body
            = "<w:p><w:pPr><w:pStyle w:val=\"1\"/></w:pPr><w:r><w:t>Начало</w:t></w:r></w:p>"
              "<w:p><w:pPr><w:pStyle w:val=\"Заголовок3\"/><w:jc w:val=\"start\"/></w:pPr>"
              "<w:proofErr w:type=\"spellStart\"/><w:r><w:t>Подзаголовок</w:t></w:r></w:p>"
              "<w:p><w:pPr><w:pStyle w:val=\"Цитата2\"/><w:jc w:val=\"end\"/></w:pPr>"
              "<w:r><w:t xml:space=\"preserve\">Раз</w:t><w:tab/><w:t>два</w:t><w:br/>"
              "<w:t>три</w:t></w:r></w:p>"
              // Tracked changes: the deletion is gone, the insertion stays.
              "<w:p><w:r><w:t xml:space=\"preserve\">Было </w:t></w:r><w:del w:id=\"1\" "
              "w:author=\"А\"><w:r><w:delText>старое </w:delText></w:r></w:del><w:ins w:id=\"2\" "
              "w:author=\"А\"><w:r><w:t>новое</w:t></w:r></w:ins></w:p>"
              // Content controls around a paragraph and around a run.
              "<w:sdt><w:sdtPr><w:alias "
              "w:val=\"Поле\"/></w:sdtPr><w:sdtContent><w:p><w:sdt><w:sdtPr/>"
              "<w:sdtContent><w:r><w:t>В поле</w:t></w:r></w:sdtContent></w:sdt></w:p>"
              "</w:sdtContent></w:sdt>"
              "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>"
              "<w:r><w:t>первый</w:t></w:r></w:p>"
              "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>"
              "<w:r><w:t>вложенный</w:t></w:r></w:p>"
              "<w:p><w:pPr><w:pStyle w:val=\"Пункт\"/></w:pPr><w:r><w:t>маркер</w:t></w:r></w:p>"
              "<w:p><w:pPr><w:pStyle w:val=\"Список\"/></w:pPr><w:r><w:t>без "
              "номера</w:t></w:r></w:p>"
              "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"0\"/></w:numPr></w:pPr>"
              "<w:r><w:t>снят</w:t></w:r></w:p>"
              "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>"
              "<w:p><w:hyperlink r:id=\"rId5\"><w:r><w:rPr><w:rStyle w:val=\"Hyperlink\"/>"
              "<w:color w:val=\"0000ff\"/><w:u w:val=\"single\"/></w:rPr><w:t>вики</w:t></w:r>"
              "</w:hyperlink><w:hyperlink r:id=\"rId6\"><w:r><w:t> скрипт</w:t></w:r></w:hyperlink>"
              "<w:r><w:rPr><w:b w:val=\"0\"/><w:i w:val=\"true\"/><w:u w:val=\"none\"/>"
              "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"FFE599\"/></w:rPr><w:t> "
              "фон</w:t></w:r>"
              "<w:r><w:rPr><w:color w:val=\"auto\"/><w:highlight w:val=\"darkCyan\"/><w:dstrike/>"
              "</w:rPr><w:t> цвет</w:t></w:r><w:r><w:rPr><w:highlight w:val=\"purple\"/></w:rPr>"
              "<w:t> нет</w:t></w:r>"
              "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> PAGE "
              "</w:instrText>"
              "</w:r><w:r><w:t>7</w:t></w:r></w:p>"
              "<w:tbl><w:tblPr/><w:tblGrid/><w:tr><w:tc><w:tcPr><w:vMerge w:val=\"restart\"/>"
              "</w:tcPr><w:p><w:r><w:t>А</w:t></w:r></w:p><w:p><w:r><w:t>Б</w:t></w:r></w:p></w:tc>"
              "<w:tc><w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr><w:p><w:r><w:rPr><w:b/></w:rPr>"
              "<w:t>В</w:t></w:r></w:p></w:tc></w:tr>"
              "<w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc><w:sdt><w:sdtPr/><w:sdtContent>"
              "<w:tc><w:p><w:r><w:t>Г</w:t></w:r></w:p></w:tc></w:sdtContent></w:sdt><w:tc><w:p/>"
              "</w:tc></w:tr></w:tbl>"
            + paragraph("После таблицы");

        const MorvaneDocument imported = decode(wordPackage(parts));
        using T = MorvaneBlockType;
        const QList<MorvaneBlock> expected {
            block(blockId(0), T::heading, { run("Начало") }),
            block(blockId(1), T::heading, { run("Подзаголовок") }),
            block(
                blockId(2), T::blockquote, { run("Раз\tдва\nтри") }, { { "textAlign", "right" } }),
            block(blockId(3), T::paragraph, { run("Было новое") }),
            block(blockId(4), T::paragraph, { run("В поле") }),
            block(blockId(5), T::orderedListItem, { run("первый") }),
            block(blockId(6), T::orderedListItem, { run("вложенный") }, { { "indent", 1 } }),
            block(blockId(7), T::unorderedListItem, { run("маркер") }),
            block(blockId(8), T::paragraph, { run("без номера") }),
            block(blockId(9), T::paragraph, { run("снят") }),
            block(blockId(10), T::paragraph,
                { run("вики", { "hyperlink:https://ru.wikipedia.org/" }), run(" скрипт"),
                    run(" фон", { "italic", "highlight:FFE599" }),
                    run(" цвет", { "strikethrough", "highlight:008080" }), run(" нет7") },
                { { "pageBreakBefore", true } }),
            block(blockId(11), T::paragraph,
                { run("А"), run("\n"), run("Б"), run("\t"), run("В", { "bold" }) }),
            block(blockId(12), T::paragraph, { run("\t"), run("Г"), run("\t") }),
            block(blockId(13), T::paragraph, { run("После таблицы") }),
        };
        QCOMPARE(imported.blocks().size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i)
            QCOMPARE(imported.blocks()[i], expected[i]);
        QCOMPARE(imported.title(), QStringLiteral("Рассказ"));
    }

    void titlesAndEmptyDocuments()
    {
        const MorvaneDocument empty = decode(wordPackage({}), QStringLiteral("Имя файла"));
        QCOMPARE(empty.title(), QStringLiteral("Имя файла"));
        QCOMPARE(empty.blocks(),
            QList<MorvaneBlock>(
                { MorvaneBlock::plain(blockId(0), MorvaneBlockType::paragraph, {}) }));

        WordParts headed;
        headed.body = "<w:p><w:pPr><w:pStyle w:val=\"Heading2\"/></w:pPr></w:p>"
                      "<w:p><w:pPr><w:pStyle w:val=\"Heading4\"/></w:pPr><w:r><w:t> Дом </w:t>"
                      "</w:r></w:p>"
            + paragraph("  глава\u00a0вторая") + paragraph("Главари");
        const MorvaneDocument titled = decode(wordPackage(headed));
        QCOMPARE(titled.title(), QStringLiteral("Дом"));
        QCOMPARE(titled.blocks()[0].runs(), QList<MorvaneTextRun>({ MorvaneTextRun() }));
        QCOMPARE(titled.blocks()[2].type(), MorvaneBlockType::chapterLabel);
        QCOMPARE(titled.blocks()[3].type(), MorvaneBlockType::paragraph);
    }

    // Where a page break stands in its paragraph decides which block starts the page.
    void pageBreaksInsideParagraphs_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QList<bool>>("breaks");
        const QByteArray pageBreak = "<w:r><w:br w:type=\"page\"/></w:r>";
        QTest::newRow("alone in its paragraph") << paragraph("Один") + "<w:p>" + pageBreak
                + "</w:p>" + paragraph("Два") << QList<bool> { false, true };
        QTest::newRow("after the text") << "<w:p><w:r><w:t>Один</w:t></w:r>" + pageBreak + "</w:p>"
                + paragraph("Два") << QList<bool> { false, true };
        QTest::newRow("after the text, in the same run")
            << "<w:p><w:r><w:t>Один</w:t><w:br w:type=\"page\"/></w:r></w:p>" + paragraph("Два")
            << QList<bool> { false, true };
        QTest::newRow("before the text")
            << paragraph("Один") + "<w:p>" + pageBreak + "<w:r><w:t>Два</w:t></w:r></w:p>"
            << QList<bool> { false, true };
        QTest::newRow("in the middle of the text") << "<w:p><w:r><w:t>Од</w:t></w:r>" + pageBreak
                + "<w:r><w:t>ин</w:t></w:r></w:p>"
                + paragraph("Два") << QList<bool> { false, false };
        QTest::newRow("after the last paragraph")
            << paragraph("Один") + "<w:p><w:r><w:t>Два</w:t></w:r>" + pageBreak + "</w:p>"
            << QList<bool> { false, false };
    }

    void pageBreaksInsideParagraphs()
    {
        QFETCH(QByteArray, body);
        QFETCH(QList<bool>, breaks);
        WordParts parts;
        parts.body = body;
        const MorvaneDocument imported = decode(wordPackage(parts));
        QList<bool> found;
        for (const MorvaneBlock &block : imported.blocks())
            found.append(block.metadata().value("pageBreakBefore") == Json(true));
        QCOMPARE(found, breaks);
    }

    // A package names its parts through its relationships; the usual names are only a habit.
    void partsAreFoundThroughRelationships()
    {
        const QByteArray rel
            = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
        const QList<DocxZip::Part> parts {
            { docx::kContentTypesPart, "<Types/>" },
            { docx::kPackageRelsPart,
                wordRelsXml("<Relationship Id=\"r1\" Type=\"" + rel
                    + "officeDocument\" Target=\"/text/main.xml\"/><Relationship Id=\"r2\" "
                      "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/"
                      "metadata/core-properties\" Target=\"meta/core.xml\"/>") },
            { QStringLiteral("text/main.xml"),
                wordDocumentXml("<w:p><w:pPr><w:pStyle w:val=\"Загл\"/></w:pPr><w:r><w:t>Сад"
                                "</w:t></w:r></w:p><w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/>"
                                "<w:numId w:val=\"7\"/></w:numPr></w:pPr><w:r><w:t>пункт</w:t>"
                                "</w:r></w:p><w:p><w:hyperlink r:id=\"rId9\"><w:r><w:t>ссылка"
                                "</w:t></w:r></w:hyperlink></w:p>") },
            { QStringLiteral("text/_rels/main.xml.rels"),
                wordRelsXml("<Relationship Id=\"s\" Type=\"" + rel
                    + "styles\" Target=\"../shared/st.xml\"/><Relationship Id=\"n\" Type=\"" + rel
                    + "numbering\" Target=\"num.xml\"/><Relationship Id=\"rId9\" "
                      // The link under the strict variant's vocabulary.
                      "Type=\"http://purl.oclc.org/ooxml/officeDocument/relationships/hyperlink\" "
                      "Target=\"https://example.org/\" TargetMode=\"External\"/>") },
            { QStringLiteral("shared/st.xml"),
                wordStylesXml("<w:style w:type=\"paragraph\" w:styleId=\"Загл\">"
                              "<w:name w:val=\"heading 2\"/></w:style>") },
            { QStringLiteral("text/num.xml"),
                wordNumberingXml("<w:abstractNum w:abstractNumId=\"3\"><w:lvl w:ilvl=\"0\">"
                                 "<w:numFmt w:val=\"decimal\"/></w:lvl></w:abstractNum>"
                                 "<w:num w:numId=\"7\"><w:abstractNumId w:val=\"3\"/></w:num>") },
            { QStringLiteral("meta/core.xml"),
                "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/"
                "metadata/core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                "<dc:title>Книга</dc:title></cp:coreProperties>" },
            // Parts under the usual names that the package does not point to.
            { docx::kDocumentPart, wordDocumentXml(paragraph("Не тот документ")) },
        };
        const MorvaneDocument imported = decode(DocxZip::build(parts));
        using T = MorvaneBlockType;
        QCOMPARE(imported.blocks(),
            QList<MorvaneBlock>({ block(blockId(0), T::heading, { run("Сад") }),
                block(blockId(1), T::orderedListItem, { run("пункт") }),
                block(blockId(2), T::paragraph,
                    { run("ссылка", { "hyperlink:https://example.org/" }) }) }));
        QCOMPARE(imported.title(), QStringLiteral("Книга"));
    }

    // Numbers before headings count chapters: the headings stay headings, other paragraphs with
    // the same numbering are list items.
    void numberedHeadingsStayHeadings()
    {
        WordParts parts;
        parts.styles = "<w:style w:type=\"paragraph\" w:styleId=\"Heading2\"><w:name "
                       "w:val=\"heading 2\"/><w:pPr><w:numPr><w:numId w:val=\"7\"/></w:numPr>"
                       "</w:pPr></w:style>";
        parts.numbering = "<w:abstractNum w:abstractNumId=\"3\"><w:lvl w:ilvl=\"0\"><w:numFmt "
                          "w:val=\"decimal\"/></w:lvl></w:abstractNum>"
                          "<w:num w:numId=\"7\"><w:abstractNumId w:val=\"3\"/></w:num>";
        const QByteArray numbered
            = "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"7\"/></w:numPr>";
        parts.body = "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/>" + numbered
            + "</w:pPr><w:r><w:t>Начало</w:t></w:r></w:p>"
              "<w:p><w:pPr><w:pStyle w:val=\"Heading2\"/></w:pPr><w:r><w:t>Часть</w:t></w:r></w:p>"
              "<w:p><w:pPr>"
            + numbered + "</w:pPr><w:r><w:t>пункт</w:t></w:r></w:p>";
        using T = MorvaneBlockType;
        const MorvaneDocument imported = decode(wordPackage(parts));
        QCOMPARE(imported.blocks(),
            QList<MorvaneBlock>({ block(blockId(0), T::heading, { run("Начало") }),
                block(blockId(1), T::heading, { run("Часть") }),
                block(blockId(2), T::orderedListItem, { run("пункт") }) }));
        QCOMPARE(imported.title(), QStringLiteral("Начало"));

        // LibreOffice's chapter numbering on "Heading 1".
        QFile file(
            QStringLiteral(MORVANE_TEST_DATA_DIR "/word/libreoffice_numbered_headings.docx"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(decode(file.readAll()).blocks(),
            QList<MorvaneBlock>({ block(blockId(0), T::heading, { run("Начало") }),
                block(blockId(1), T::paragraph, { run("Текст.") }),
                block(blockId(2), T::heading, { run("Продолжение") }) }));
    }

    // A paragraph style can start its paragraphs on a new page; the paragraph's own setting wins.
    void pageBreaksOfParagraphStyles()
    {
        WordParts parts;
        parts.styles
            = "<w:style w:type=\"paragraph\" w:styleId=\"Chapter\"><w:name w:val=\"Глава\"/>"
              "<w:pPr><w:pageBreakBefore/></w:pPr></w:style>"
              "<w:style w:type=\"paragraph\" w:styleId=\"Part\"><w:name w:val=\"Часть\"/>"
              "<w:basedOn w:val=\"Chapter\"/></w:style>";
        const auto styled = [](const QByteArray &style, const QByteArray &text,
                                const QByteArray &own = {}) -> QByteArray {
            return "<w:p><w:pPr><w:pStyle w:val=\"" + style + "\"/>" + own + "</w:pPr><w:r><w:t>"
                + text + "</w:t></w:r></w:p>";
        };
        parts.body = paragraph("Пролог") + styled("Chapter", "Глава") + paragraph("Текст")
            + styled("Part", "Часть")
            + styled("Chapter", "Без разрыва", "<w:pageBreakBefore w:val=\"0\"/>");
        const MorvaneDocument imported = decode(wordPackage(parts));
        QList<bool> found;
        for (const MorvaneBlock &block : imported.blocks())
            found.append(block.metadata().value("pageBreakBefore") == Json(true));
        QCOMPARE(found, QList<bool>({ false, true, false, true, false }));

        // Nothing comes before the first paragraph, so its style's break starts no page.
        parts.body = styled("Chapter", "Глава") + paragraph("Текст");
        QVERIFY(
            !decode(wordPackage(parts)).blocks().first().metadata().contains("pageBreakBefore"));

        QFile file(
            QStringLiteral(MORVANE_TEST_DATA_DIR "/word/libreoffice_chapter_style_breaks.docx"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        using T = MorvaneBlockType;
        QCOMPARE(decode(file.readAll()).blocks(),
            QList<MorvaneBlock>({ block(blockId(0), T::paragraph, { run("Пролог.") }),
                block(blockId(1), T::heading, { run("Глава первая") },
                    { { "pageBreakBefore", true } }),
                block(blockId(2), T::paragraph, { run("Текст первой главы.") }),
                block(blockId(3), T::heading, { run("Глава вторая") },
                    { { "pageBreakBefore", true } }),
                block(blockId(4), T::paragraph, { run("Текст второй главы.") }) }));
    }

    // LibreOffice ends the paragraph before a page break with the break, and writes sub- and
    // superscripts and a highlight of its own kind.
    void fileWrittenByLibreOffice()
    {
        QFile file(QStringLiteral(MORVANE_TEST_DATA_DIR "/word/libreoffice_page_breaks.docx"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const MorvaneDocument imported = decode(file.readAll());
        using T = MorvaneBlockType;
        const QList<MorvaneBlock> expected {
            block(blockId(0), T::paragraph,
                { run("Первый абзац, м"), run("2", { "superscript" }), run(" и H"),
                    run("2", { "subscript" }), run("O, "), run("жёлтым", { "highlight:FFFF00" }),
                    run(".") }),
            block(blockId(1), T::paragraph, { run("После разрыва страницы") },
                { { "pageBreakBefore", true } }),
            block(blockId(2), T::paragraph, { run("Строка\nвторая строка") }),
        };
        QCOMPARE(imported.blocks(), expected);
    }

    // The bold and the centring the export gives a chapter label are its look in Word: a label that
    // comes back as a label keeps the author's own marks only. A label of other words, and a
    // paragraph the author made bold and centred, come back bold and centred.
    void labelsComeBackWithoutTheExportsLook_data()
    {
        using T = MorvaneBlockType;
        QTest::addColumn<MorvaneBlock>("exported");
        QTest::addColumn<MorvaneBlock>("imported");

        QTest::newRow("a label of a chapter") << text("l", "Глава первая",
            T::chapterLabel) << block(blockId(0), T::chapterLabel, { run("Глава первая") });
        QTest::newRow("a label with marks of its own")
            << block("l", T::chapterLabel,
                   { run("Глава "), run("первая", { "italic" }), run(" и последняя", { "bold" }) })
            << block(blockId(0), T::chapterLabel,
                   { run("Глава "), run("первая", { "italic" }), run(" и последняя") });
        QTest::newRow("a label of other words")
            << text("l", "Пролог", T::chapterLabel)
            << block(blockId(0), T::paragraph, { run("Пролог", { "bold" }) },
                   { { "textAlign", "center" } });
        QTest::newRow("a bold, centred paragraph")
            << block(
                   "p", T::paragraph, { run("Пролог", { "bold" }) }, { { "textAlign", "center" } })
            << block(blockId(0), T::paragraph, { run("Пролог", { "bold" }) },
                   { { "textAlign", "center" } });
    }

    void labelsComeBackWithoutTheExportsLook()
    {
        QFETCH(MorvaneBlock, exported);
        const MorvaneDocument imported = decode(DocxWordDocumentCodec().encode(
            { chapter("c", { exported }) }, QStringLiteral("Книга")));
        QCOMPARE(imported.blocks().size(), 1);
        QTEST(imported.blocks().constFirst(), "imported");
    }

    void subtitlesLoseTheLabelLookOnlyWhenTheyAreLabels_data()
    {
        using T = MorvaneBlockType;
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<MorvaneBlock>("imported");

        const QByteArray subtitle
            = "<w:pPr><w:pStyle w:val=\"Subtitle\"/><w:jc w:val=\"center\"/></w:pPr>";
        const QByteArray bold = "<w:rPr><w:b/></w:rPr>";
        QTest::newRow("a label, bold throughout")
            << "<w:p>" + subtitle + "<w:r>" + bold + "<w:t>Глава первая</w:t></w:r></w:p>"
            << block(blockId(0), T::chapterLabel, { run("Глава первая") });
        QTest::newRow("other words, bold throughout")
            << "<w:p>" + subtitle + "<w:r>" + bold + "<w:t>Часть первая</w:t></w:r></w:p>"
            << block(blockId(0), T::paragraph, { run("Часть первая", { "bold" }) },
                   { { "textAlign", "center" } });
        QTest::newRow("a label, partly bold")
            << "<w:p>" + subtitle + "<w:r>" + bold
                + "<w:t>Глава</w:t></w:r><w:r><w:t> первая</w:t></w:r></w:p>"
            << block(blockId(0), T::chapterLabel, { run("Глава", { "bold" }), run(" первая") },
                   { { "textAlign", "center" } });
        QTest::newRow("partly bold")
            << "<w:p>" + subtitle + "<w:r>" + bold
                + "<w:t>Часть</w:t></w:r><w:r><w:t> первая</w:t></w:r></w:p>"
            << block(blockId(0), T::paragraph, { run("Часть", { "bold" }), run(" первая") },
                   { { "textAlign", "center" } });
        QTest::newRow("not centred")
            << "<w:p><w:pPr><w:pStyle w:val=\"Subtitle\"/></w:pPr><w:r>" + bold
                + "<w:t>Часть первая</w:t></w:r></w:p>"
            << block(blockId(0), T::paragraph, { run("Часть первая", { "bold" }) });
        QTest::newRow("empty") << "<w:p>" + subtitle + "<w:r>" + bold + "<w:t></w:t></w:r></w:p>"
                               << block(blockId(0), T::paragraph, { run("") },
                                      { { "textAlign", "center" } });
    }

    void subtitlesLoseTheLabelLookOnlyWhenTheyAreLabels()
    {
        QFETCH(QByteArray, body);
        WordParts parts;
        parts.body = body;
        QTEST(decode(wordPackage(parts)).blocks().constFirst(), "imported");
    }

    void neighbouringRunsWithTheSameMarksJoin()
    {
        WordParts parts;
        parts.body = "<w:p><w:r><w:rPr><w:b/><w:i/></w:rPr><w:t>один </w:t></w:r>"
                     "<w:r><w:rPr><w:i/><w:b/></w:rPr><w:t>два</w:t></w:r>"
                     "<w:r><w:rPr><w:b/></w:rPr><w:t> три</w:t></w:r><w:r><w:t> четыре</w:t></w:r>"
                     "<w:r><w:t></w:t></w:r></w:p>";
        QCOMPARE(decode(wordPackage(parts)).blocks()[0].runs(),
            QList<MorvaneTextRun>({ run("один два", { "bold", "italic" }), run(" три", { "bold" }),
                run(" четыре") }));
    }

    // A word processor splits a paragraph of one look into runs of a few words wherever it was
    // edited; joined into one, the block's text is held as long as the chapter, at its length and
    // not at the room appending run after run left (a third more, on average).
    void aParagraphOfManyRunsOfOneLookHoldsItsTextAtItsLength()
    {
        WordParts parts;
        QList<QString> texts;
        for (const int runs : { 2, 7, 40, 300 }) {
            QByteArray body;
            QString text;
            for (int n = 0; n < runs; ++n) {
                const QString words = QStringLiteral("слово за словом %1 ").arg(n);
                body += "<w:r><w:rPr><w:lang w:val=\"ru-RU\"/></w:rPr>"
                        "<w:t xml:space=\"preserve\">"
                    + words.toUtf8() + "</w:t></w:r>";
                text += words;
            }
            parts.body += "<w:p>" + body + "</w:p>";
            texts.append(text);
        }
        const QList<MorvaneBlock> blocks = decode(wordPackage(parts)).blocks();
        QCOMPARE(blocks.size(), texts.size());
        for (qsizetype at = 0; at < blocks.size(); ++at) {
            QCOMPARE(blocks[at].runs().size(), 1);
            QCOMPARE(blocks[at].text(), texts[at]);
            QCOMPARE(blocks[at].text().capacity(), blocks[at].text().size());
        }
    }

    // Every block's id is the chapter's id, "-block-" and its place, for paragraphs and table
    // rows alike and however many there are; an id changed later changes no other.
    void blocksAreNumberedInOrder()
    {
        WordParts parts;
        for (int n = 0; n < 150; ++n)
            parts.body += paragraph("абзац");
        parts.body += "<w:tbl>"
            + QByteArray("<w:tr><w:tc><w:p><w:r><w:t>ячейка</w:t></w:r></w:p></w:tc></w:tr>")
                  .repeated(30)
            + "</w:tbl>";
        for (int n = 0; n < 20; ++n)
            parts.body += paragraph("абзац");
        const QList<MorvaneBlock> blocks = decode(wordPackage(parts)).blocks();
        QCOMPARE(blocks.size(), 200);
        QStringList ids;
        QStringList expected;
        for (int n = 0; n < blocks.size(); ++n) {
            ids.append(blocks[n].id());
            expected.append(blockId(n));
        }
        QCOMPARE(ids, expected);
        QString changed = blocks[64].id();
        changed.append(QStringLiteral("-x"));
        changed[0] = u'Ж';
        QCOMPARE(blocks[64].id(), blockId(64));
        QCOMPARE(blocks[65].id(), blockId(65));
        QCOMPARE(blocks[63].id(), blockId(63));
    }

    // What was read is let go a stretch at a time as the blocks are made: a document of several
    // stretches, of paragraphs in runs of several looks, labels, headings and tables, decodes to
    // the blocks its paragraphs and rows decode to one by one, none lost or made of another.
    void aDocumentLetGoInStretchesDecodesAsItsParagraphsOneByOne()
    {
        std::mt19937 random(106);
        const QStringList sentences = novelSentences();
        const auto pick = [&](int below) { return int(random() % unsigned(below)); };
        const auto paragraphOf = [&] {
            DocxParagraph made;
            made.style = pick(20) == 0 ? DocxParagraphStyle::heading1 : DocxParagraphStyle::normal;
            made.alignment = pick(10) == 0 ? DocxAlignment::center : DocxAlignment::left;
            made.pageBreakBefore = pick(30) == 0;
            for (int n = pick(6); n >= 0; --n) {
                DocxRun piece;
                piece.text = sentences[pick(int(sentences.size()))] + u' ';
                piece.bold = pick(4) == 0;
                piece.italic = pick(3) == 0;
                made.runs.append(piece);
            }
            // A label, bold as the export makes it, or not.
            if (pick(25) == 0) {
                made.runs.first().text.prepend(QStringLiteral("Глава %1 ").arg(pick(100)));
                made.runs.first().bold = pick(2) == 0;
            }
            return made;
        };
        DocxDocument document;
        qsizetype characters = 0;
        while (characters < 3 * DocxToChapter::kLetGoAfterCharacters + 5000) {
            if (pick(40) == 0) {
                DocxTable table;
                for (int row = pick(3); row >= 0; --row)
                    table.rows.append({ { { { paragraphOf() } }, { { paragraphOf() } } } });
                document.content.append(table);
            } else {
                const DocxParagraph made = paragraphOf();
                for (const DocxRun &piece : made.runs)
                    characters += piece.text.size();
                document.content.append(made);
            }
        }
        QList<MorvaneBlock> expected;
        const auto nextId = [&] { return kId + QStringLiteral("-block-%1").arg(expected.size()); };
        for (const DocxContent &content : std::as_const(document.content)) {
            if (const auto *paragraph = std::get_if<DocxParagraph>(&content)) {
                expected.append(DocxToChapter::decodeParagraph(*paragraph, nextId()));
                continue;
            }
            for (const DocxTableRow &row : std::get<DocxTable>(content).rows)
                expected.append(DocxToChapter::decodeTableRow(row, nextId()));
        }
        const QList<MorvaneBlock> blocks
            = DocxToChapter::decode(document, kId, QStringLiteral("Файл")).blocks();
        QCOMPARE(blocks.size(), expected.size());
        for (qsizetype at = 0; at < blocks.size(); ++at)
            QCOMPARE(blocks[at], expected[at]);
    }

    // A novel's runs carry a few sets of marks over and over: runs of one set, in any paragraph,
    // hold one list between them, and every set comes out whole and in order.
    void runsOfOneSetOfMarksShareIt()
    {
        const QList<QByteArray> elements { "<w:b/>", "<w:i/>", "<w:u w:val=\"single\"/>",
            "<w:strike/>", "<w:vertAlign w:val=\"superscript\"/>",
            "<w:vertAlign w:val=\"subscript\"/>" };
        const QStringList names { "bold", "italic", "underline", "strikethrough", "superscript",
            "subscript" };
        WordParts parts;
        QList<QStringList> expected;
        for (int set = 1; set < 64; ++set) {
            // A run is raised or lowered, never both.
            if ((set & 48) == 48)
                continue;
            QByteArray properties;
            QStringList marks;
            for (int mark = 0; mark < elements.size(); ++mark) {
                if (set & (1 << mark)) {
                    properties += elements[mark];
                    marks += names[mark];
                }
            }
            marks.sort();
            expected.append(marks);
            for (int copy = 0; copy < 2; ++copy)
                parts.body += "<w:p><w:r><w:t>слово</w:t></w:r><w:r><w:rPr>" + properties
                    + "</w:rPr><w:t xml:space=\"preserve\"> другое</w:t></w:r></w:p>";
        }
        const QList<MorvaneBlock> blocks = decode(wordPackage(parts)).blocks();
        QCOMPARE(blocks.size(), 2 * expected.size());
        for (qsizetype at = 0; at < expected.size(); ++at) {
            const MorvaneTextRun &first = blocks[2 * at].runs().constLast();
            const MorvaneTextRun &second = blocks[2 * at + 1].runs().constLast();
            QCOMPARE(first.marks(), expected[at]);
            QCOMPARE(second.marks(), expected[at]);
            QCOMPARE(second.marks().constData(), first.marks().constData());
        }
    }

    // Notes live in parts of their own; their text is the author's and comes along after the
    // chapter's text, each with the raised number its reference shows.
    void notesFollowTheTextWithTheirNumbers()
    {
        const QByteArray ns
            = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
        const QByteArray referenceStyle = "<w:rPr><w:rStyle w:val=\"FootnoteReference\"/></w:rPr>";
        const auto reference = [&](const QByteArray &kind, int id) {
            return "<w:r>" + referenceStyle + "<w:" + kind + "Reference w:id=\""
                + QByteArray::number(id) + "\"/></w:r>";
        };
        const auto text = [](const QByteArray &t) {
            return "<w:r><w:t xml:space=\"preserve\">" + t + "</w:t></w:r>";
        };
        const QByteArray body = "<w:p>" + text("Он сказал") + reference("footnote", 2)
            + text(" и ушёл.") + "</w:p><w:p>" + text("Потом") + reference("endnote", 1)
            + text(" вернулся") + reference("footnote", 3) + text(".") + "</w:p>";
        const QByteArray footnotes = "<?xml version=\"1.0\"?><w:footnotes " + ns
            + ">"
              "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p>"
              "</w:footnote><w:footnote w:type=\"continuationSeparator\" w:id=\"0\"><w:p><w:r>"
              "<w:continuationSeparator/></w:r></w:p></w:footnote>"
              "<w:footnote w:id=\"2\"><w:p><w:pPr><w:pStyle w:val=\"FootnoteText\"/></w:pPr><w:r>"
            + referenceStyle + "<w:footnoteRef/></w:r>" + text(" Перевод: «прощай».")
            + "</w:p></w:footnote><w:footnote w:id=\"3\"><w:p><w:r>" + referenceStyle
            + "<w:footnoteRef/></w:r>" + text(" Первый абзац сноски.") + "</w:p><w:p>"
            + text("Второй абзац.") + "</w:p></w:footnote><w:footnote w:id=\"4\"><w:p>"
            + text("Ни на что не ссылается.") + "</w:p></w:footnote></w:footnotes>";
        // Written without the note's own mark element.
        const QByteArray endnotes = "<?xml version=\"1.0\"?><w:endnotes " + ns
            + "><w:endnote w:id=\"1\"><w:p>" + text("Примечание в конце.")
            + "</w:p></w:endnote></w:endnotes>";
        const QByteArray relationships = wordRelsXml(
            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
            "2006/relationships/footnotes\" Target=\"notes/foot.xml\"/>"
            "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
            "2006/relationships/endnotes\" Target=\"endnotes.xml\"/>");
        const MorvaneDocument chapter = decode(DocxZip::build({
            { docx::kDocumentPart, wordDocumentXml(body) },
            { docx::kDocumentRelsPart, relationships },
            { QStringLiteral("word/notes/foot.xml"), footnotes },
            { docx::kEndnotesPart, endnotes },
        }));

        QStringList texts;
        for (const MorvaneBlock &block : chapter.blocks()) {
            QCOMPARE(block.type(), MorvaneBlockType::paragraph);
            texts.append(block.text());
        }
        QCOMPARE(texts,
            QStringList({ "Он сказал1 и ушёл.", "Потом2 вернулся3.", "1 Перевод: «прощай».",
                "2 Примечание в конце.", "3 Первый абзац сноски.", "Второй абзац." }));
        QCOMPARE(chapter.blocks()[0].runs(),
            QList<MorvaneTextRun>(
                { run("Он сказал"), run("1", { "superscript" }), run(" и ушёл.") }));
        QCOMPARE(chapter.blocks()[3].runs(),
            QList<MorvaneTextRun>({ run("2", { "superscript" }), run(" Примечание в конце.") }));
    }

    // Text in text boxes is the author's text (a document converted from a PDF may hold nothing
    // else): the boxes' paragraphs follow the paragraph they stand in. Word writes each drawing
    // twice, for newer and older readers; the text comes once.
    void textBoxesFollowTheirParagraph()
    {
        const auto box = [](const QByteArray &text) {
            return "<w:txbxContent><w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:txbxContent>";
        };
        const QByteArray alternatives
            = "<mc:AlternateContent "
              "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
              "<mc:Choice Requires=\"wps\"><w:drawing><wp:anchor "
              "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\">"
              "<wps:wsp xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/"
              "wordprocessingShape\"><wps:txbx>"
            + box("Эпиграф в рамке") + "</wps:txbx></wps:wsp></wp:anchor></w:drawing></mc:Choice>"
            + "<mc:Fallback><w:pict><v:shape xmlns:v=\"urn:schemas-microsoft-com:vml\"><v:textbox>"
            + box("Эпиграф в рамке") + "</v:textbox></v:shape></w:pict></mc:Fallback>"
            + "</mc:AlternateContent>";
        const QByteArray oldBox = "<w:pict><v:shape xmlns:v=\"urn:schemas-microsoft-com:vml\">"
                                  "<v:textbox>"
            + box("Старая рамка") + "</v:textbox></v:shape></w:pict>";
        const QByteArray picture = "<w:drawing><wp:inline xmlns:wp=\"http://schemas."
                                   "openxmlformats.org/drawingml/2006/wordprocessingDrawing\">"
                                   "<wp:extent cx=\"10\" cy=\"10\"/></wp:inline></w:drawing>";
        WordParts parts;
        parts.body = "<w:p><w:r><w:t>До рамки.</w:t></w:r><w:r>" + alternatives
            + "</w:r><w:r><w:t> Дальше.</w:t></w:r></w:p><w:p><w:r>" + picture + oldBox
            + "</w:r></w:p>" + paragraph("После.");

        const MorvaneDocument chapter = decode(wordPackage(parts));
        QStringList texts;
        for (const MorvaneBlock &block : chapter.blocks())
            texts.append(block.text());
        QCOMPARE(texts,
            QStringList({ "До рамки. Дальше.", "Эпиграф в рамке", "", "Старая рамка", "После." }));
    }

    // A word processor repeats the font, the size and the language on every run, and splits
    // paragraphs into runs wherever they were edited; Word marks every paragraph and run with
    // ids of its own: the document part of a long novel is many times larger than its text, and
    // costs the reading far more. A novel as long as writers write still belongs to the author.
    void longNovelWithHeavyMarkupImportsWhole_data()
    {
        QTest::addColumn<int>("markup");
        QTest::newRow("a desktop word processor's") << int(test::NovelMarkup::desktop);
        QTest::newRow("Word's") << int(test::NovelMarkup::word);
    }

    void longNovelWithHeavyMarkupImportsWhole()
    {
        QFETCH(int, markup);
        const QStringList sentences = novelSentences();
        const test::WordNovel novel
            = test::wordNovel(sentences, 700'000, test::NovelMarkup(markup));
        QVERIFY(novel.words >= 700'000);
        DocxMarkupBudget work;
        const DocxDocument document
            = DocxPackageReader::read(DocxZip::build(novel.parts), nullptr, &work);
        qint64 characters = 0;
        for (const DocxContent &content : document.content) {
            for (const DocxRun &run : std::get<DocxParagraph>(content).runs)
                characters += run.text.size();
        }
        QVERIFY2(characters >= novel.characters, QByteArray::number(characters).constData());
        // Well within what the reading may take: a chapter twice as long is read as well.
        QVERIFY2(work.work() < DocxPackageReader::kMaxWork * 2 / 3,
            QByteArray::number(work.work()).constData());
    }

    // A novel as long as a chapter may be, in a word processor's markup and stored in whatever
    // encoding its writer chose, costs the reading less than it may take. Made at that length
    // the file takes a minute and a gigabyte to write and read in a test: its work is counted on
    // a quarter of a million words of the same novel and scaled to the character limit, as the
    // reading counts it in proportion to what the text and its markup hold.
    void novelAtTheCharacterLimitIsWithinTheWork_data()
    {
        QTest::addColumn<int>("markup");
        QTest::addColumn<QString>("encoding");
        QTest::newRow("a desktop word processor's, UTF-8")
            << int(test::NovelMarkup::desktop) << QStringLiteral("UTF-8");
        QTest::newRow("a desktop word processor's, UTF-16")
            << int(test::NovelMarkup::desktop) << QStringLiteral("UTF-16");
        QTest::newRow("Word's") << int(test::NovelMarkup::word) << QStringLiteral("UTF-8");
    }

    void novelAtTheCharacterLimitIsWithinTheWork()
    {
        QFETCH(int, markup);
        QFETCH(QString, encoding);
        test::WordNovel novel
            = test::wordNovel(novelSentences(), 250'000, test::NovelMarkup(markup));
        if (encoding != u"UTF-8") {
            QByteArray &text = novel.parts[1].bytes;
            QCOMPARE(novel.parts[1].name, docx::kDocumentPart);
            text.replace("encoding=\"UTF-8\"", "encoding=\"" + encoding.toLatin1() + "\"");
            QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
            text = encoder(QString::fromUtf8(text));
        }
        DocxMarkupBudget work;
        DocxPackageReader::read(DocxZip::build(novel.parts), nullptr, &work);
        const double atTheLimit
            = double(work.work()) * double(DocxPackageReader::kMaxCharacters) / novel.characters;
        QVERIFY2(atTheLimit < DocxPackageReader::kMaxWork,
            QByteArray::number(atTheLimit, 'f', 0).constData());
    }

    void hostileFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("message");

        const QString notWord = QStringLiteral("Файл повреждён или не является документом .docx.");
        const QString tooLarge = word_messages::tooLarge();
        const QString dtd = word_messages::documentTypeDeclaration();

        QTest::newRow("not a zip") << QByteArray("Это не документ, а просто текст.") << notWord;
        QTest::newRow("empty file") << QByteArray() << notWord;
        const QByteArray exported = DocxWordDocumentCodec().encode(
            { chapter("c", { text("a", "Текст") }) }, QStringLiteral("Книга"));
        QTest::newRow("cut in half") << exported.left(exported.size() / 2) << notWord;
        QByteArray damaged = exported;
        damaged[damaged.size() - 10] = char(0x7F); // the central directory's offset
        QTest::newRow("damaged directory") << damaged << notWord;

        // Word's own container: what the author must do differs, and the message says it.
        QTest::newRow("password-protected document")
            << compoundFile({ "Root Entry", "EncryptionInfo", "EncryptedPackage" })
            << QStringLiteral("Документ защищён паролем.");
        QTest::newRow("old Word format")
            << compoundFile({ "Root Entry", "WordDocument", "1Table" })
            << QStringLiteral("Файл сохранён в старом формате .doc, а не .docx.");
        QTest::newRow("other compound file")
            << compoundFile({ "Root Entry", "Workbook" }) << notWord;

        QTest::newRow("no document part")
            << DocxZip::build({ { docx::kStylesPart, wordStylesXml({}) } })
            << QStringLiteral("В файле нет текста документа.");

        // 300 MiB that a few hundred kilobytes inflate to, declared as they are: more than the
        // text the first piece shows it to be in UTF-8 may take.
        const QString textTooLarge
            = word_messages::textPartTooLarge(DocxPackageReader::kMaxDocumentPartBytes);
        QTest::newRow("zip bomb") << rawZip(
            { { docx::kDocumentPart.toUtf8(), deflatedZeros(300), true, 0, 300u << 20 } })
                                  << textTooLarge;
        // Each declared within its own cap, together past the package's.
        QTest::newRow("all parts together too large") << rawZip(
            { { docx::kDocumentPart.toUtf8(), deflatedZeros(300), true, zerosCrc(300), 960u << 20 },
                { docx::kStylesPart.toUtf8(), deflatedZeros(90), true, zerosCrc(90),
                    (96u << 20) + 4 },
                { docx::kNumberingPart.toUtf8(), deflatedZeros(91), true, zerosCrc(91),
                    (96u << 20) + 4 } }) << tooLarge;
        // Data that would fail to inflate: refused for its size, it was never inflated.
        QTest::newRow("part declared past the limit") << rawZip(
            { { docx::kDocumentPart.toUtf8(), QByteArray(64, '\xFF'), true, 0, 1000u << 20 } })
                                                      << textTooLarge;
        // 2 GiB of zeros that the archive says are 2 kB: no XML, refused at its first piece.
        QTest::newRow("2 GB entry declared small")
            << rawZip({ { docx::kDocumentPart.toUtf8(), deflatedZeros(2048), true, 0, 2048 } })
            << word_messages::damagedPart(word_messages::inPart(word_messages::WordPart::text), 1);
        // Good XML read as it inflates: refused at the first piece past the size declared, as
        // the damaged file it is.
        const QByteArray document = wordDocumentXml(paragraph("слово").repeated(10'000));
        QTest::newRow("text inflating past its declared size")
            << rawZip({ { docx::kDocumentPart.toUtf8(), deflated(document), true, 0, 4096 } })
            << notWord;

        const QByteArray billionLaughs = "<?xml version=\"1.0\"?><!DOCTYPE w:document ["
                                         "<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;\">]>";
        QTest::newRow("DTD with entities") << DocxZip::build({ { docx::kDocumentPart,
            billionLaughs
                + "<w:document xmlns:w=\"http://schemas.openxmlformats.org/"
                  "wordprocessingml/2006/main\"><w:body>"
                + paragraph("&b;") + "</w:body></w:document>" } })
                                           << dtd;
        QTest::newRow("external DTD in styles")
            << DocxZip::build({ { docx::kDocumentPart, wordDocumentXml({}) },
                   { docx::kStylesPart,
                       "<?xml version=\"1.0\"?><!DOCTYPE w:styles SYSTEM "
                       "\"file:///etc/passwd\"><w:styles/>" } })
            << dtd;
        QTest::newRow("malformed XML")
            << DocxZip::build(
                   { { docx::kDocumentPart, wordDocumentXml("<w:p><w:r><w:t>текст</w:r></w:p>") } })
            << QStringLiteral("В тексте документа повреждена разметка в строке 2.");

        QTest::newRow("a million links")
            << DocxZip::build({ { docx::kDocumentPart, wordDocumentXml({}) },
                   { docx::kDocumentRelsPart,
                       wordRelsXml(QByteArray("<Relationship/>").repeated(1'000'000)) } })
            << word_messages::tooManyRelationships(DocxPackageReader::kMaxRelationships);

        QList<DocxZip::Part> many { { docx::kDocumentPart, wordDocumentXml({}) } };
        for (int i = 0; i < 100000; ++i)
            many.append({ QStringLiteral("media/%1.bin").arg(i), {} });
        QTest::newRow("100,000 entries") << DocxZip::build(many) << word_messages::tooManyParts();
        // The end record says 3, as old archivers wrote the count of 200,003 or 1,000,003 entries:
        // the directory itself is counted, before libzip reads on through it for seconds.
        const QByteArray text = wordDocumentXml(paragraph("слово"));
        const RawZipEntry stored { docx::kDocumentPart.toUtf8(), text, false,
            quint32(crc32(0, reinterpret_cast<const Bytef *>(text.constData()), uInt(text.size()))),
            quint32(text.size()) };
        QTest::newRow("a directory of 200,003 records that says 3")
            << rawZipDeclaring({ stored }, 200'002, 3) << word_messages::tooManyParts();
        QTest::newRow("a directory of 1,000,003 records that says 3")
            << rawZipDeclaring({ stored }, 1'000'002, 3) << word_messages::tooManyParts();
    }
    void hostileFilesAreRefused()
    {
        QFETCH(QByteArray, file);
        QTEST(refusal(file), "message");
    }

    // Every level of nesting is a level of the reading's recursion: a file of a kilobyte or two
    // nests deep enough to end the program, and is refused as it is read. The deepest nesting
    // allowed still imports.
    void deepNesting_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome");

        const auto nested = [](int levels, const QByteArray &open, const QByteArray &close,
                                const QByteArray &inside) {
            return open.repeated(levels) + inside + close.repeated(levels);
        };
        const QString tooDeep = word_messages::nestedTooDeeply();
        const QByteArray word = "<w:r><w:t>слово</w:t></w:r>";
        // w:document, w:body and w:p stand above the insertions, w:r and w:t below.
        const int deepest = DocxPackageReader::kMaxElementDepth - 5;
        QTest::newRow("insertions as deep as allowed")
            << "<w:p>" + nested(deepest, "<w:ins>", "</w:ins>", word) + "</w:p>"
            << QStringLiteral("слово");
        QTest::newRow("one insertion deeper")
            << "<w:p>" + nested(deepest + 1, "<w:ins>", "</w:ins>", word) + "</w:p>" << tooDeep;
        QTest::newRow("20,000 nested insertions")
            << "<w:p>" + nested(20000, "<w:ins>", "</w:ins>", word) + "</w:p>" << tooDeep;
        QTest::newRow("links in links")
            << "<w:p>" + nested(20000, "<w:hyperlink>", "</w:hyperlink>", word) + "</w:p>"
            << tooDeep;
        QTest::newRow("tables in tables")
            << nested(5000, "<w:tbl><w:tr><w:tc>", "</w:tc></w:tr></w:tbl>", paragraph("ячейка"))
            << tooDeep;
        QTest::newRow("content controls around paragraphs")
            << nested(20000, "<w:sdt><w:sdtContent>", "</w:sdtContent></w:sdt>", paragraph("x"))
            << tooDeep;
        QTest::newRow("a drawing nesting shapes") << "<w:p><w:r><w:drawing>"
                + nested(20000, "<a:g>", "</a:g>", {})
                + "</w:drawing></w:r></w:p>" << tooDeep;
    }

    void deepNesting()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        // A namespace for the drawing's own elements, declared once around them.
        body.replace("<w:drawing>", "<w:drawing xmlns:a=\"urn:a\">");
        const QByteArray file = DocxZip::build({ { docx::kDocumentPart, wordDocumentXml(body) } });
        QVERIFY2(file.size() < 64 * 1024, QByteArray::number(file.size()).constData());
        try {
            QCOMPARE(decode(file).blocks().constFirst().text(), outcome);
        } catch (const WordFormatException &error) {
            QCOMPARE(error.message(), outcome);
        }
    }

    // What a small file unfolds into is counted as it is read: past what one chapter holds the
    // import is refused, before a chapter is made.
    void chapterSizeLimits_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<qsizetype>("blocks"); // 0: refused
        QTest::addColumn<QString>("message");

        const auto package = [](const QByteArray &body) {
            return DocxZip::build({ { docx::kDocumentPart, wordDocumentXml(body) } });
        };
        const qint64 maxBlocks = DocxPackageReader::kMaxBlocks;
        const QString tooManyParagraphs = word_messages::tooManyParagraphs(maxBlocks);
        QTest::newRow("as many paragraphs as allowed")
            << package(QByteArray("<w:p/>").repeated(maxBlocks)) << qsizetype(maxBlocks)
            << QString();
        QTest::newRow("one paragraph more") << package(QByteArray("<w:p/>").repeated(maxBlocks + 1))
                                            << qsizetype(0) << tooManyParagraphs;
        QTest::newRow("a table of empty rows")
            << package("<w:tbl>" + QByteArray("<w:tr/>").repeated(maxBlocks) + "</w:tbl>")
            << qsizetype(0) << tooManyParagraphs;

        // One note of a thousand letters, referred to ten thousand times and once more: it
        // follows the text at every reference.
        const int references = int(DocxPackageReader::kMaxCharacters / 1000) + 1;
        const QByteArray reference = "<w:r><w:footnoteReference w:id=\"1\"/></w:r>";
        const QByteArray notes = "<?xml version=\"1.0\"?><w:footnotes "
                                 "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/"
                                 "2006/main\"><w:footnote w:id=\"1\">"
            + paragraph(QByteArray("я").repeated(1000)) + "</w:footnote></w:footnotes>";
        QTest::newRow("a note at every reference")
            << DocxZip::build(
                   { { docx::kDocumentPart,
                         wordDocumentXml("<w:p>" + reference.repeated(references) + "</w:p>") },
                       { docx::kFootnotesPart, notes } })
            << qsizetype(0) << word_messages::tooMuchText(DocxPackageReader::kMaxCharacters);

        // Bold and plain letters in turn: every letter a run of its own.
        const QByteArray pair
            = "<w:r><w:rPr><w:b/></w:rPr><w:t>а</w:t></w:r><w:r><w:t>б</w:t></w:r>";
        QTest::newRow("a letter of another look after every letter")
            << package("<w:p>" + pair.repeated(DocxPackageReader::kMaxRuns / 2 + 1) + "</w:p>")
            << qsizetype(0) << word_messages::tooManyFormattedPieces(DocxPackageReader::kMaxRuns);
        // Runs of one look are one run, however a word processor split them.
        QTest::newRow("a paragraph split into many runs of one look") << package("<w:p>"
            + QByteArray("<w:r><w:t>а</w:t></w:r>").repeated(DocxPackageReader::kMaxRuns + 1)
            + "</w:p>") << qsizetype(1) << QString();
    }

    void chapterSizeLimits()
    {
        QFETCH(QByteArray, file);
        QFETCH(qsizetype, blocks);
        QVERIFY2(file.size() < 200 * 1024, QByteArray::number(file.size()).constData());
        try {
            QCOMPARE(decode(file).blocks().size(), blocks);
        } catch (const WordFormatException &error) {
            QTEST(error.message(), "message");
            QCOMPARE(blocks, 0);
        }
    }

    // What a small file unfolds into in any part is counted as it is read: at each limit the file
    // imports, one past it the import is refused with its own message.
    void readingLimits_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("outcome");

        using R = DocxPackageReader;
        const QString imported = QStringLiteral("imported");
        // w:document, w:body, w:sectPr and w:pgSz stand around the body, and a paragraph in it.
        const qint64 emptyElements = R::kMaxElements - 5;
        const QByteArray empty = "<w:proofErr/>";
        const auto body = [](const QByteArray &inside) {
            WordParts parts;
            parts.body = "<w:p>" + inside + "</w:p>";
            return wordPackage(parts);
        };
        // The counts of the whole file run to millions: each has its row one past the limit only,
        // which reads up to it and shows the count stops the reading there.
        QTest::newRow("a comment more") << body(empty.repeated(emptyElements) + "<!---->")
                                        << word_messages::tooMuchMarkup(R::kMaxElements);

        const auto withStyles = [](qint64 count) {
            WordParts parts;
            parts.body = paragraph("слово");
            parts.styles = QByteArray("<w:style/>").repeated(count);
            return wordPackage(parts);
        };
        QTest::newRow("as many styles as allowed") << withStyles(R::kMaxStyles) << imported;
        QTest::newRow("one style more")
            << withStyles(R::kMaxStyles + 1) << word_messages::tooManyStyles(R::kMaxStyles);

        // Lists and the definitions they share count together.
        const auto withLists = [](qint64 definitions, qint64 lists) {
            WordParts parts;
            parts.body = paragraph("слово");
            parts.numbering = QByteArray("<w:abstractNum/>").repeated(definitions)
                + QByteArray("<w:num/>").repeated(lists);
            return wordPackage(parts);
        };
        const qint64 half = R::kMaxListDefinitions / 2;
        QTest::newRow("as many list definitions as allowed") << withLists(half, half) << imported;
        QTest::newRow("one list more") << withLists(
            half, half + 1) << word_messages::tooManyListDefinitions(R::kMaxListDefinitions);

        const auto withLinks = [](qint64 count) {
            WordParts parts;
            parts.body = paragraph("слово");
            parts.relationships = QByteArray("<Relationship/>").repeated(count);
            return wordPackage(parts);
        };
        QTest::newRow("as many relationships as allowed")
            << withLinks(R::kMaxRelationships) << imported;
        QTest::newRow("one relationship more") << withLinks(
            R::kMaxRelationships + 1) << word_messages::tooManyRelationships(R::kMaxRelationships);

        // One text element is held whole only up to the longest piece of text allowed, and its
        // characters count towards the chapter's as it ends; one that would never end is refused
        // as it grows.
        const QByteArray letter = "я";
        const QByteArray piece
            = "<w:r><w:t>" + letter.repeated(R::kMaxPieceCharacters) + "</w:t></w:r>";
        QTest::newRow("a text element as long as allowed") << body(piece) << imported;
        QTest::newRow("a text element a character longer")
            << body("<w:r><w:t>" + letter.repeated(R::kMaxPieceCharacters + 1) + "</w:t></w:r>")
            << word_messages::pieceTooLong(R::kMaxPieceCharacters);
        QTest::newRow("a text element that never ends")
            << body("<w:r><w:t>" + QByteArray("x").repeated(R::kMaxCharacters))
            << word_messages::pieceTooLong(R::kMaxPieceCharacters);
        const qint64 pieces = R::kMaxCharacters / R::kMaxPieceCharacters;
        QTest::newRow("a character more")
            << body(piece.repeated(pieces) + "<w:r><w:t>я</w:t></w:r>")
            << word_messages::tooMuchText(R::kMaxCharacters);

        // The reader is handed a comment, an instruction or a CDATA section whole, which it
        // reads a character at a time: each is held to a size no document needs, from its "<"
        // to its ">".
        for (const HeldMarkup &each : heldMarkup()) {
            // A CDATA section stands in a run's text, where its text is read.
            const bool text = each.open.startsWith("<![");
            const auto of = [&](qint64 bytes) {
                return body("<w:r><w:t>слово</w:t></w:r>"
                    + (text ? "<w:r><w:t>" + each.of(bytes) + "</w:t></w:r>" : each.of(bytes)));
            };
            QTest::addRow("%s as long as allowed", each.name) << of(each.limit) << imported;
            QTest::addRow("%s a byte longer", each.name) << of(each.limit + 1) << each.refusal;
            QTest::addRow("%s of 4 MB", each.name) << of(4 << 20) << each.refusal;
        }
    }

    void readingLimits()
    {
        QFETCH(QByteArray, file);
        QVERIFY2(file.size() < 512 * 1024, QByteArray::number(file.size()).constData());
        try {
            decode(file);
            QTEST(QStringLiteral("imported"), "outcome");
        } catch (const WordFormatException &error) {
            QTEST(error.message(), "outcome");
        }
    }

    // What one start tag carries is counted in its bytes before the XML reader holds the tag,
    // which checks each attribute against every one before it: a tag at each limit imports, one
    // past it is refused with its own message, and so are the hostile tags far past them. Every
    // attribute of the file counts towards the markup as well.
    void startTagLimits_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("outcome");

        using R = DocxPackageReader;
        const QString imported = QStringLiteral("imported");
        const auto attributes = [](int count, const QByteArray &name, const QByteArray &value) {
            QByteArray list;
            for (int i = 0; i < count; ++i)
                list += " " + name + QByteArray::number(i) + "=\"" + value + "\"";
            return list;
        };
        const auto onParagraph = [](const QByteArray &attributes) {
            WordParts parts;
            parts.body = "<w:p" + attributes + "><w:r><w:t>слово</w:t></w:r></w:p>";
            return wordPackage(parts);
        };
        const QString tooManyAttributes = word_messages::tooManyAttributes(R::kMaxTagAttributes);
        QTest::newRow("as many attributes as allowed")
            << onParagraph(attributes(R::kMaxTagAttributes, "a", {})) << imported;
        QTest::newRow("an attribute more")
            << onParagraph(attributes(R::kMaxTagAttributes + 1, "a", {})) << tooManyAttributes;
        QTest::newRow("20,000 attributes")
            << onParagraph(attributes(20'000, "a", {})) << tooManyAttributes;
        QTest::newRow("80,000 attributes")
            << onParagraph(attributes(80'000, "a", {})) << tooManyAttributes;

        // Only names given a value in a tag count: not an equals sign or a bracket inside a
        // value, a comment, a section of character data or an instruction.
        const QByteArray equalsSigns = QByteArray(" a=\"1\"").repeated(40);
        WordParts signs;
        signs.body = "<w:p" + attributes(R::kMaxTagAttributes, "a", "x=1 > y='2'") + "><!--"
            + equalsSigns + " - > --><?pi" + equalsSigns + " ?><w:r><w:t><![CDATA[" + equalsSigns
            + "]>]]></w:t></w:r></w:p>";
        QTest::newRow("equals signs in values, comments and sections")
            << wordPackage(signs) << imported;

        const QString tooManyNamespaces = word_messages::tooManyNamespaces(R::kMaxTagNamespaces);
        QTest::newRow("as many namespace declarations as allowed")
            << onParagraph(attributes(R::kMaxTagNamespaces, "xmlns:n", "urn:n")) << imported;
        QTest::newRow("a declaration more")
            << onParagraph(attributes(R::kMaxTagNamespaces + 1, "xmlns:n", "urn:n"))
            << tooManyNamespaces;
        // Declared after the prefixes the text uses, which the reader then looked up through
        // all of them at each of its elements.
        QByteArray declared = wordDocumentXml(paragraph("слово").repeated(99'000));
        declared.replace(
            "\"><w:body>", "\"" + attributes(50'000, "xmlns:n", "urn:n") + "><w:body>");
        QTest::newRow("50,000 declarations over 99,000 paragraphs")
            << DocxZip::build({ { docx::kDocumentPart, declared } }) << tooManyNamespaces;

        // The tag from its "<" to its ">".
        const auto tagOf = [&onParagraph](qint64 bytes) {
            const QByteArray open = "<w:p w:rsidR=\"\">";
            return onParagraph(" w:rsidR=\"" + QByteArray(bytes - open.size(), '0') + "\"");
        };
        const QString tooLong = word_messages::tagTooLong(R::kMaxTagBytes);
        QTest::newRow("a tag as long as allowed") << tagOf(R::kMaxTagBytes) << imported;
        QTest::newRow("a tag a byte longer") << tagOf(R::kMaxTagBytes + 1) << tooLong;
        QTest::newRow("a tag of 4 MB") << tagOf(4 << 20) << tooLong;
        QTest::newRow("a tag that never ends") << DocxZip::build({ { docx::kDocumentPart,
            wordDocumentXml("<w:p w:rsidR=\"" + QByteArray(8 << 20, '0')) } })
                                               << tooLong;

        // The root's three declarations and the page size's two attributes stand around the
        // body; tags of 30 attributes make up the rest.
        const qint64 inBody = R::kMaxAttributes - 5;
        const QByteArray full = "<w:x" + attributes(30, "a", {}) + "/>";
        const auto withAttributes = [&](qint64 count) {
            WordParts parts;
            parts.body = "<w:p>" + full.repeated(count / 30) + "<w:x"
                + attributes(int(count % 30), "a", {}) + "/></w:p>";
            return wordPackage(parts);
        };
        // The root declares three namespaces; tags of as many as allowed make up the rest.
        const qint64 declarationsInBody = R::kMaxNamespaceDeclarations - 3;
        const QByteArray declaring
            = "<w:x" + attributes(R::kMaxTagNamespaces, "xmlns:n", "u") + "/>";
        const auto withDeclarations = [&](qint64 count) {
            WordParts parts;
            parts.body = "<w:p>" + declaring.repeated(count / R::kMaxTagNamespaces) + "<w:x"
                + attributes(int(count % R::kMaxTagNamespaces), "xmlns:n", "u") + "/></w:p>";
            return wordPackage(parts);
        };
        QTest::newRow("as many declarations in all as allowed")
            << withDeclarations(declarationsInBody) << imported;
        QTest::newRow("a declaration more in all")
            << withDeclarations(declarationsInBody + 1)
            << word_messages::tooManyNamespacesInAll(R::kMaxNamespaceDeclarations);

        // Read up to the limit of the whole file, as the count of elements is.
        QTest::newRow("an attribute more in all") << withAttributes(
            inBody + 1) << word_messages::tooManyAttributesInAll(R::kMaxAttributes);
    }

    void startTagLimits()
    {
        QFETCH(QByteArray, file);
        QVERIFY2(file.size() < 512 * 1024, QByteArray::number(file.size()).constData());
        try {
            decode(file);
            QTEST(QStringLiteral("imported"), "outcome");
        } catch (const WordFormatException &error) {
            QTEST(error.message(), "outcome");
        }
    }

    // The counts of a file cost the reading together: a file at every limit at once (four million
    // elements, six million attributes, a hundred million of the reader's checks and 800
    // comments as long as allowed, in a text part as large as allowed) is refused for its work
    // before any count reaches its own limit; a file at one of them, and a novel written as a
    // word processor writes it, are read. The work counted never passes what is allowed.
    void theMarkupsWorkIsCountedTogether_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("outcome");

        using R = DocxPackageReader;
        const QString imported = QStringLiteral("imported");
        const auto attributes = [](int count) {
            QByteArray list;
            for (int i = 0; i < count; ++i)
                list += " a" + QByteArray::number(i) + "=\"\"";
            return list;
        };
        // Text the import leaves out, in pieces as long as allowed, to fill the text part.
        const auto fill = [](qint64 bytes) {
            const QByteArray piece
                = "<w:x>" + QByteArray(int(R::kMaxPieceCharacters), ' ') + "</w:x>";
            return piece.repeated(bytes / piece.size()) + "<w:x>"
                + QByteArray(int(bytes % piece.size()), ' ') + "</w:x>";
        };
        const QByteArray word = "<w:r><w:t>слово</w:t></w:r>";
        const qint64 perBusyTag = qint64(R::kMaxTagAttributes) * (R::kMaxTagAttributes - 1) / 2;
        // Room for the elements around the body and the pieces of text left out.
        const qint64 tags = R::kMaxElements - 200 - 800;
        // Tags of two attributes make a check each, those of one none, the busiest the rest.
        const qint64 busyTags = (R::kMaxAttributeChecks - 2'000'000) / perBusyTag;
        const qint64 pairTags
            = R::kMaxAttributes - 16 - busyTags * R::kMaxTagAttributes - (tags - busyTags);
        const QByteArray comment = "<!--" + QByteArray(int(R::kMaxCommentBytes) - 7, 'x') + "-->";
        QByteArray everything = "<w:p>" + word
            + ("<w:x" + attributes(R::kMaxTagAttributes) + "/>").repeated(busyTags)
            + QByteArray("<w:x w:a=\"\" w:b=\"\"/>").repeated(pairTags)
            + QByteArray("<w:x w:a=\"\"/>").repeated(tags - busyTags - pairTags)
            + comment.repeated(800);
        everything += fill(R::kMaxDocumentPartBytes - everything.size() - 4096) + "</w:p>";
        const auto package = [](const QByteArray &body) {
            WordParts parts;
            parts.body = body;
            return wordPackage(parts);
        };
        QTest::newRow("every count at its limit at once")
            << package(everything)
            << word_messages::tooCostlyToRead(word_messages::WordReadingCost::markup);

        // w:document, w:body, w:sectPr and w:pgSz stand around the body, and a paragraph and its
        // run and text in it.
        QTest::newRow("as many elements as allowed") << package(
            "<w:p>" + word + QByteArray("<w:proofErr/>").repeated(R::kMaxElements - 7) + "</w:p>")
                                                     << imported;
        QTest::newRow("as many checks as allowed") << package("<w:p>" + word
            + ("<w:x" + attributes(R::kMaxTagAttributes) + "/>")
                  .repeated(R::kMaxAttributeChecks / perBusyTag)
            + "</w:p>") << imported;

        // A novel as a word processor writes it: runs that repeat the font, the size and the
        // language, the text split wherever it was edited; two million elements in all.
        const QByteArray run
            = "<w:r w:rsidRPr=\"00A1B2C3\"><w:rPr><w:rFonts w:ascii=\"Times New "
              "Roman\" w:hAnsi=\"Times New Roman\" w:cs=\"Times New Roman\"/><w:sz "
              "w:val=\"28\"/><w:szCs w:val=\"28\"/><w:lang w:val=\"ru-RU\"/></w:rPr>"
              "<w:t xml:space=\"preserve\">слово за словом </w:t></w:r>";
        const QByteArray novelParagraph
            = "<w:p w:rsidR=\"00D4E5F6\"><w:pPr><w:ind w:firstLine=\"709\"/></w:pPr>"
            + run.repeated(35) + "</w:p>";
        QTest::newRow("a novel of two million elements")
            << package(novelParagraph.repeated(8'000)) << imported;
    }

    void theMarkupsWorkIsCountedTogether()
    {
        QFETCH(QByteArray, file);
        QVERIFY2(file.size() < 2 * 1024 * 1024, QByteArray::number(file.size()).constData());
        using R = DocxPackageReader;
        DocxMarkupBudget markup;
        try {
            DocxPackageReader::read(file, nullptr, &markup);
            QTEST(QStringLiteral("imported"), "outcome");
        } catch (const WordFormatException &error) {
            QTEST(error.message(), "outcome");
            // The work ended it, before any count of its own.
            QVERIFY(markup.elements() < R::kMaxElements);
            QVERIFY(markup.attributes() < R::kMaxAttributes);
            QVERIFY(markup.checks() < R::kMaxAttributeChecks);
        }
        QVERIFY(markup.work() > 0);
        QVERIFY(markup.work() <= R::kMaxWork);
    }

    // What the reading costs is counted as it falls: the archive's bytes as they are taken in,
    // though they inflate to nothing, and references at what the XML reader pays for them, in
    // attributes and text the import leaves out as well. A file whose reading has taken all it
    // may is refused among them, naming what cost it most.
    void whatTheReadingCostsIsCounted_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<qint64>("least"); // the work such a file costs at least
        QTest::addColumn<int>("kind"); // what cost it most

        using R = DocxPackageReader;
        using word_messages::WordReadingCost;
        const qint64 empty = qint64(8) << 20;
        const QByteArray document = wordDocumentXml(paragraph("Текст после пустых блоков."));
        for (const bool fixed : { false, true }) {
            QTest::addRow("8 MiB of empty %s blocks", fixed ? "fixed-code" : "stored")
                << rawZip({ { docx::kDocumentPart.toUtf8(),
                       emptyDeflateBlocks(empty, fixed) + deflated(document), true,
                       crcOf(document), quint32(document.size()) } })
                << empty * R::kWorkPerStoredByte << int(WordReadingCost::packing);
        }
        const qint64 references = 200'000;
        const QByteArray lt = QByteArray("&lt;").repeated(references / 4);
        WordParts inAttributes;
        inAttributes.body = "<w:p>" + QByteArray("<w:x w:v=\"" + lt + "\"/>").repeated(4)
            + "<w:r><w:t>слово</w:t></w:r></w:p>";
        QTest::newRow("references in attributes left out")
            << wordPackage(inAttributes) << references * R::kWorkPerReference
            << int(WordReadingCost::references);
        WordParts inDeletedText;
        inDeletedText.body = "<w:p>"
            + QByteArray("<w:del><w:r><w:delText>" + lt + "</w:delText></w:r></w:del>")
                  .repeated(4)
            + "<w:r><w:t>слово</w:t></w:r></w:p>";
        QTest::newRow("references in deleted text")
            << wordPackage(inDeletedText) << references * R::kWorkPerReference
            << int(WordReadingCost::references);
    }

    void whatTheReadingCostsIsCounted()
    {
        QFETCH(QByteArray, file);
        QFETCH(qint64, least);
        QFETCH(int, kind);
        using R = DocxPackageReader;
        QVERIFY(file.size() < 16 * 1024 * 1024);

        DocxMarkupBudget read;
        DocxPackageReader::read(file, nullptr, &read);
        QVERIFY2(read.work() >= least, QByteArray::number(read.work()).constData());
        QCOMPARE(int(read.costliest()), kind);

        // With all but half of that spent, the file is refused with what cost it most named.
        DocxMarkupBudget nearlySpent;
        nearlySpent.addStored((R::kMaxWork - least / 2) / R::kWorkPerStoredByte);
        try {
            DocxPackageReader::read(file, nullptr, &nearlySpent);
            QFAIL("read past the work allowed");
        } catch (const WordFormatException &error) {
            QCOMPARE(error.message(),
                word_messages::tooCostlyToRead(word_messages::WordReadingCost::packing));
        }
        QVERIFY(nearlySpent.work() <= R::kMaxWork);
    }

    // An import the author has left stops at the next token it reads, whatever the part holds,
    // and makes nothing. The parts of comments and of instructions alone end without a root
    // element: read through to their end, they would be refused as damaged instead.
    void aSetStopEndsTheReading_data()
    {
        QTest::addColumn<QByteArray>("file");

        WordParts parts;
        parts.body = paragraph("слово").repeated(1000);
        QTest::newRow("paragraphs") << wordPackage(parts);
        const QByteArray prolog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
        QTest::newRow("comments") << DocxZip::build({ { docx::kDocumentPart,
            prolog + QByteArray("<!-- примечание автора -->").repeated(10'000) } });
        QTest::newRow("processing instructions") << DocxZip::build({ { docx::kDocumentPart,
            prolog
                + QByteArray("<?mso-application progid=\"Word.Document\"?>").repeated(10'000) } });
    }

    void aSetStopEndsTheReading()
    {
        QFETCH(QByteArray, file);
        const std::atomic_bool stop = true;
        try {
            DocxWordDocumentCodec().decode(file, kId, QStringLiteral("Файл"), &stop);
            QFAIL("a left import was read");
        } catch (const WordImportCanceledException &error) {
            QCOMPARE(error.message(), QStringLiteral("Импорт документа Word прерван."));
        }
    }

    // Comments, instructions and CDATA sections that run on over the pieces the part is read in
    // are handed to the reader whole, after what comes before them and before what follows:
    // the text around them and in them comes through as it was written.
    void textAroundLongMarkupComesThroughWhole()
    {
        using R = DocxPackageReader;
        const QByteArray letters = QByteArray("ёжик ").repeated(R::kMaxCdataBytes / 10);
        const QByteArray filler(R::kMaxCommentBytes - 16, '.');
        QByteArray body;
        for (int i = 0; i < 3; ++i) {
            body += "<w:p><w:r><w:t>" + QByteArray::number(i) + " </w:t></w:r><!-- " + filler
                + " --><w:r><w:t><![CDATA[" + letters + "]]></w:t></w:r><?pi " + filler
                + "?><w:r><w:t> конец</w:t></w:r></w:p>";
        }
        WordParts parts;
        parts.body = body;
        const MorvaneDocument chapter = decode(wordPackage(parts));
        QCOMPARE(chapter.blocks().size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(chapter.blocks()[i].text(),
                QString::number(i) + u' ' + QString::fromUtf8(letters) + QStringLiteral(" конец"));
    }

    // What the reading goes through is told as it goes: the parts it reads, as they take in the
    // archive, are all of what it has to read once it has read them, and nothing before.
    void theReadingTellsHowFarItHasGone()
    {
        const test::WordNovel novel
            = test::wordNovel(novelSentences(), 20'000, test::NovelMarkup::word);
        const QByteArray file = DocxZip::build(novel.parts);
        WordImportProgress progress;
        QCOMPARE(progress.percent(), 0);
        DocxWordDocumentCodec().decode(file, kId, QStringLiteral("Роман"), nullptr, &progress);
        QCOMPARE(progress.percent(), 99);
    }

    void anImportNotLeftReadsOn()
    {
        WordParts parts;
        parts.body = paragraph("слово").repeated(1000);
        const std::atomic_bool goOn = false;
        QCOMPARE(DocxWordDocumentCodec()
                     .decode(wordPackage(parts), kId, QStringLiteral("Файл"), &goOn)
                     .blocks()
                     .size(),
            1000);
    }

    // A prefix stands for what the nearest declaration around it says, whatever it is named:
    // Word's text under another prefix is read, another namespace under Word's usual prefix is
    // not, and Word's prefix means Word's text again once that declaration is out of scope.
    void prefixesStandForTheirNearestDeclaration()
    {
        const QByteArray word = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
        WordParts parts;
        const QByteArray other = "<w:r xmlns:w=\"urn:other\"><w:t>чужое </w:t></w:r>";
        parts.body = "<w:p><w:r><w:t>раз </w:t></w:r><x:r xmlns:x=\"" + word
            + "\"><x:t>два </x:t></x:r>" + other + "<w:r><w:t>три </w:t></w:r><r xmlns=\"" + word
            + "\"><t>четыре</t></r></w:p>";
        QCOMPARE(decode(wordPackage(parts)).blocks().constFirst().text(),
            QStringLiteral("раз два три четыре"));

        // Declarations far into a large part, read long after its first pieces.
        parts.body = paragraph("слово").repeated(20'000) + parts.body;
        const MorvaneDocument large = decode(wordPackage(parts));
        QCOMPARE(large.blocks().size(), 20'001);
        QCOMPARE(large.blocks().constLast().text(), QStringLiteral("раз два три четыре"));
    }

    // Each kind of part may hold no more text than its cap, counted in UTF-8 as it is read, so
    // that a document holds as much in any encoding, and all the parts an import reads no more
    // than the package's. In the archive a part may take what its cap takes in UTF-32 (four bytes
    // for a letter of UTF-8, and a byte order mark): at that size it is inflated (and found to be
    // no deflate data here), a byte past it the file is refused before anything is inflated.
    // Once its first bytes tell the encoding, a part declared larger than its text may be in it
    // is refused there.
    void partCaps_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("message");

        using R = DocxPackageReader;
        const QByteArray document = wordDocumentXml(paragraph("слово"));
        const RawZipEntry text { docx::kDocumentPart.toUtf8(), document, false,
            quint32(crc32(
                0, reinterpret_cast<const Bytef *>(document.constData()), uInt(document.size()))),
            quint32(document.size()) };
        const auto undeflatable = [](const QString &name, qint64 declared) {
            return RawZipEntry { name.toUtf8(), QByteArray(64, '\xFF'), true, 0,
                quint32(declared) };
        };
        const QString broken = word_messages::notWordDocument();
        const QString tooLarge = word_messages::tooLarge();
        // Each part past its cap is named, with the way out that helps for it.
        const struct
        {
            const char *name;
            QString part;
            qint64 cap;
            QString message;
        } caps[] = {
            { "text", docx::kDocumentPart, R::kMaxDocumentPartBytes,
                QStringLiteral("Текст документа с разметкой занимает больше 240 МБ, а столько "
                               "не вмещает одна глава.") },
            { "styles", docx::kStylesPart, R::kMaxStylesPartBytes,
                QStringLiteral("Стили документа занимают больше 24 МБ.") },
            { "lists", docx::kNumberingPart, R::kMaxStylesPartBytes,
                QStringLiteral("Описания списков документа занимают больше 24 МБ.") },
            { "relationships", docx::kDocumentRelsPart, R::kMaxRelationshipsPartBytes,
                QStringLiteral("Связи между частями документа занимают больше 16 МБ.") },
            { "properties", docx::kCorePropertiesPart, R::kMaxPropertiesPartBytes,
                QStringLiteral("Свойства документа (название, автор и другие сведения) "
                               "занимают больше 1 МБ.") },
        };
        for (const auto &cap : caps) {
            QList<RawZipEntry> entries;
            if (cap.part != docx::kDocumentPart)
                entries.append(text);
            QTest::addRow("%s at its cap in the archive", cap.name) << rawZip(
                entries + QList { undeflatable(cap.part, DocxZip::storedBytesFor(cap.cap)) })
                                                                    << broken;
            QTest::addRow("%s past its cap in the archive", cap.name) << rawZip(
                entries + QList { undeflatable(cap.part, DocxZip::storedBytesFor(cap.cap) + 1) })
                                                                      << cap.message;
        }
        // The notes are read only when the text refers to them.
        const QByteArray referring
            = wordDocumentXml("<w:p><w:r><w:footnoteReference w:id=\"1\"/></w:r></w:p>");
        const RawZipEntry referringText { docx::kDocumentPart.toUtf8(), referring, false,
            quint32(crc32(
                0, reinterpret_cast<const Bytef *>(referring.constData()), uInt(referring.size()))),
            quint32(referring.size()) };
        QTest::newRow("notes past their cap")
            << rawZip({ referringText,
                   undeflatable(docx::kFootnotesPart,
                       DocxZip::storedBytesFor(R::kMaxDocumentPartBytes) + 1) })
            << QStringLiteral("Сноски документа с разметкой занимают больше 240 МБ.");

        const qint64 textInArchive = DocxZip::storedBytesFor(R::kMaxDocumentPartBytes);
        const qint64 rest = DocxZip::kMaxStoredPackageBytes - textInArchive;
        QTest::newRow("parts together at the package's cap in the archive") << rawZip(
            { undeflatable(docx::kDocumentPart, textInArchive),
                undeflatable(docx::kStylesPart, rest) }) << broken;
        QTest::newRow("parts together past the package's cap in the archive")
            << rawZip({ undeflatable(docx::kDocumentPart, textInArchive),
                   undeflatable(docx::kStylesPart, rest), undeflatable(docx::kFootnotesPart, 1) })
            << tooLarge;

        // The first piece of a part whose archive says it is larger than the rest holds: what it
        // shows decides how large the part may be, the zeros after it are no XML.
        const auto declaredAs = [](const QByteArray &start, qint64 declared) {
            return rawZip({ { docx::kDocumentPart.toUtf8(),
                deflated(start + QByteArray(64 << 10, '\0')), true, 0, quint32(declared) } });
        };
        const QString firstLine
            = word_messages::damagedPart(word_messages::inPart(word_messages::WordPart::text), 1);
        const qint64 textCap = R::kMaxDocumentPartBytes;
        const QByteArray root = "<w:document>";
        QTest::newRow("UTF-8 text declared at its cap") << declaredAs(root, textCap) << firstLine;
        QTest::newRow("UTF-8 text declared a byte past its cap")
            << declaredAs(root, textCap + 1) << caps[0].message;
        QStringEncoder toUtf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        const QByteArray utf16 = toUtf16(QString::fromLatin1(root));
        QTest::newRow("UTF-16 text declared at twice its cap and a byte order mark")
            << declaredAs(utf16, 2 * textCap + 2) << firstLine;
        QTest::newRow("UTF-16 text declared a byte past that")
            << declaredAs(utf16, 2 * textCap + 3) << caps[0].message;

        // The properties with a description that brings their text to `bytes` in UTF-8, stored
        // in `encoding`, after as short a text part as can be.
        const auto properties = [&](qint64 bytes, const char *encoding, const QByteArray &letter) {
            const QByteArray open = "<?xml version=\"1.0\"?><cp:coreProperties "
                                    "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/"
                                    "metadata/core-properties\" "
                                    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                                    "<dc:description>";
            const QByteArray close
                = "</dc:description><dc:title>Название</dc:title></cp:coreProperties>";
            const qint64 inside = bytes - open.size() - close.size();
            const QByteArray xml = open + letter.repeated(inside / letter.size())
                + QByteArray(int(inside % letter.size()), 'x') + close;
            QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
            return DocxZip::build({ { docx::kDocumentPart, document },
                { docx::kCorePropertiesPart, encoder(QString::fromUtf8(xml)) } });
        };
        const qint64 propertiesCap = R::kMaxPropertiesPartBytes;
        const QString accepted = QStringLiteral("<accepted>");
        QTest::newRow("properties at their cap, in UTF-16 twice as large")
            << properties(propertiesCap, "UTF-16LE", "x") << accepted;
        QTest::newRow("properties at their cap, in UTF-32 four times as large")
            << properties(propertiesCap, "UTF-32BE", "x") << accepted;
        QTest::newRow("properties of Russian letters a byte past their cap, in UTF-16")
            << properties(propertiesCap + 1, "UTF-16BE", "я") << caps[4].message;
        QTest::newRow("properties a byte past their cap, in UTF-8")
            << properties(propertiesCap + 1, "UTF-8", "x") << caps[4].message;

        // All the parts together, counted as they are read: the text and the styles each at its
        // cap, and the lists' few bytes more than the package may hold.
        const auto atCap = [](QByteArray xml, const QByteArray &before, qint64 cap) {
            const QByteArray piece
                = "<w:x>" + QByteArray(int(4 * R::kMaxPieceCharacters), ' ') + "</w:x>";
            const qint64 room = cap - xml.size();
            xml.insert(xml.indexOf(before),
                piece.repeated(room / piece.size()) + QByteArray(int(room % piece.size()), ' '));
            return xml;
        };
        QTest::newRow("parts together past the package's cap, as read") << DocxZip::build(
            { { docx::kDocumentPart, atCap(document, "<w:sectPr", R::kMaxDocumentPartBytes) },
                { docx::kStylesPart,
                    atCap(wordStylesXml({}), "</w:styles>", R::kMaxStylesPartBytes) },
                { docx::kNumberingPart, wordNumberingXml({}) } }) << tooLarge;
    }

    void partCaps()
    {
        QFETCH(QByteArray, file);
        QTEST(refusal(file), "message");
    }
};

MORVANE_TEST(TestDocxImport)
#include "tst_docx_import.moc"
