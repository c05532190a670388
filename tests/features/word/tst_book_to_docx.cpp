/*
 * Checks how chapters of a book turn into the paragraphs and runs of a Word document, without
 * writing or reading a file. Tests build small chapters, encode them and compare the fields of the
 * resulting model: page breaks, styles, alignment, list levels and numbering. Marks on text are
 * tested one run at a time through encodeRun, which skips the chapter and paragraph level.
 */
#include "features/word/domain/book_to_docx.h"
#include "support/test_registry.h"
#include "word_test_book.h"

#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

// Works only for documents made of paragraphs alone: std::get throws on any other kind of content.
QList<DocxParagraph> paragraphsOf(const DocxDocument &document)
{
    QList<DocxParagraph> paragraphs;
    for (const DocxContent &content : document.content)
        paragraphs.append(std::get<DocxParagraph>(content));
    return paragraphs;
}

// The text is the same for every call, so runs differ only by what their marks produce.
DocxRun runOf(QStringList marks)
{
    return BookToDocx::encodeRun(MorvaneTextRun(QStringLiteral("слово"), std::move(marks)));
}

} // namespace

class TestBookToDocx : public QObject
{
    Q_OBJECT

private slots:
    void everyChapterAfterTheFirstStartsANewPage()
    {
        const QList<DocxParagraph> paragraphs = paragraphsOf(BookToDocx::encode(
            { chapter("c1", { text("a", "Один"), text("b", "Два") }), chapter("empty", {}),
                chapter("c2",
                    { text("c", "Три", MorvaneBlockType::paragraph,
                        { { "pageBreakBefore", true } }) }),
                chapter("c3", { text("d", "Четыре"), text("e", "Пять") }) },
            QStringLiteral("Книга")));
        // Five paragraphs come out: a and b from the first chapter, c from the next one with text,
        // then d and e. Chapter starts give c and d their breaks, and c's own request merges with
        // the one it already has.
        QList<bool> breaks;
        for (const DocxParagraph &paragraph : paragraphs)
            breaks.append(paragraph.pageBreakBefore);
        // The empty chapter adds nothing; a block asking for its own break still has one.
        QCOMPARE(breaks, QList<bool>({ false, false, true, true, false }));
    }

    void blockTypesTakeTheirStyles()
    {
        const QList<DocxParagraph> paragraphs = paragraphsOf(BookToDocx::encode(
            { chapter("c",
                { text(
                      "1", "Глава 1", MorvaneBlockType::chapterLabel, { { "textAlign", "right" } }),
                    text("2", "Заголовок", MorvaneBlockType::heading),
                    text("3", "Абзац", MorvaneBlockType::paragraph, { { "textAlign", "both" } }),
                    text(
                        "4", "Цитата", MorvaneBlockType::blockquote, { { "textAlign", "center" } }),
                    text("5", "Пункт", MorvaneBlockType::unorderedListItem, { { "indent", 2 } }),
                    text("6", "Номер", MorvaneBlockType::orderedListItem,
                        { { "indent", 12 }, { "textAlign", "right" } }) }) },
            {}));
        // Checked first because the loop and the lines after it index six paragraphs.
        QCOMPARE(paragraphs.size(), 6);
        const QList<DocxParagraphStyle> styles { DocxParagraphStyle::subtitle,
            DocxParagraphStyle::heading1, DocxParagraphStyle::normal, DocxParagraphStyle::quote,
            DocxParagraphStyle::listBullet, DocxParagraphStyle::listNumber };
        // The label asked for right but is centred, "both" becomes justify, and blocks without a
        // setting are left-aligned. The numbered item keeps its right alignment.
        const QList<DocxAlignment> alignments { DocxAlignment::center, DocxAlignment::left,
            DocxAlignment::justify, DocxAlignment::center, DocxAlignment::left,
            DocxAlignment::right };
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(paragraphs[i].style, styles[i]);
            QCOMPARE(paragraphs[i].alignment, alignments[i]);
        }
        // A chapter label is always centred and bold.
        QVERIFY(paragraphs[0].runs[0].bold);
        // The heading's run carries no bold flag, so the label's bold is not something each block
        // gets.
        QVERIFY(!paragraphs[1].runs[0].bold);
        QCOMPARE(paragraphs[4].indentLevel, 2);
        // The requested indent of 12 is cut down to the deepest level allowed.
        QCOMPARE(paragraphs[5].indentLevel, BookToDocx::kMaxListLevel);
    }

    void runMarksBecomeProperties()
    {
        const DocxRun all = runOf({ "bold", "italic", "underline", "strikethrough", "superscript",
            "subscript", "note:n1", "edit:e1" });
        QVERIFY(all.bold && all.italic && all.underline && all.strikethrough);
        // A run holds a single script value. Both marks were given, superscript first, and
        // superscript is the one that stays.
        QCOMPARE(all.script, DocxVerticalScript::superscript);
        // The note and edit marks have no counterpart in the run and must not leak into its valued
        // properties.
        QVERIFY(all.colour.isEmpty() && all.highlight.isEmpty() && all.hyperlink.isEmpty());
        QCOMPARE(runOf({ "subscript" }).script, DocxVerticalScript::subscript);
        DocxRun plain;
        plain.text = QStringLiteral("слово");
        // Compares the whole run, so a property set without any mark would show up here.
        QCOMPARE(runOf({}), plain);
    }

    void valuedMarks_data()
    {
        QTest::addColumn<QStringList>("marks");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("highlight");
        QTest::addColumn<QString>("hyperlink");
        // The empty colour is passed over, then "#b3261e" loses its hash and is put in capitals.
        QTest::newRow("first non-empty colour")
            << QStringList { "color:", "color:#b3261e" } << "B3261E"
            << ""
            << "";
        // Of eight digits the first two are the alpha: 80112233 becomes 112233.
        QTest::newRow("alpha dropped") << QStringList { "color:80112233" } << "112233"
                                       << ""
                                       << "";
        // A value that cannot be read as hex digits falls back to "auto" instead of being dropped.
        QTest::newRow("not a colour") << QStringList { "color:red" } << "auto"
                                      << ""
                                      << "";
        // Again the empty value is skipped, but unlike a colour the highlight keeps its small
        // letters.
        QTest::newRow("first non-empty highlight")
            << QStringList { "highlight:", "highlight:ffd700" } << ""
            << "ffd700"
            << "";
        // The Cyrillic letter and the query must come through as written, without
        // percent-encoding.
        QTest::newRow("web link") << QStringList { "hyperlink:https://example.org/а?b=1" } << ""
                                  << ""
                                  << "https://example.org/а?b=1";
        QTest::newRow("mail link") << QStringList { "hyperlink:mailto:author@example.org" } << ""
                                   << ""
                                   << "mailto:author@example.org";
        // This address and the file one below are dropped; the rows that keep theirs use https and
        // mailto.
        QTest::newRow("script link") << QStringList { "hyperlink:javascript:alert(1)" } << ""
                                     << ""
                                     << "";
        QTest::newRow("file link") << QStringList { "hyperlink:file:///etc/passwd" } << ""
                                   << ""
                                   << "";
    }
    void valuedMarks()
    {
        QFETCH(QStringList, marks);
        const DocxRun run = runOf(marks);
        // QTEST compares with the column of that name in the current row, so the expected values
        // need no QFETCH.
        QTEST(run.colour, "colour");
        QTEST(run.highlight, "highlight");
        QTEST(run.hyperlink, "hyperlink");
    }

    void everyNumberedListAfterTheFirstCountsAgain()
    {
        using T = MorvaneBlockType;
        const QList<DocxParagraph> paragraphs = paragraphsOf(BookToDocx::encode(
            { chapter("c1",
                  { text("1", "один", T::orderedListItem),
                      text("2", "вложенный", T::unorderedListItem, { { "indent", 1 } }),
                      text("3", "два", T::orderedListItem), text("4", "абзац"),
                      text("5", "снова один", T::orderedListItem),
                      text("6", "маркер", T::unorderedListItem) }),
                chapter("c2", { text("7", "в новой главе", T::orderedListItem) }) },
            {}));
        QList<int> ids;
        for (const DocxParagraph &paragraph : paragraphs)
            ids.append(paragraph.numberingId);
        // Items 1 and 3 share the first list, which stays at 0, because the nested bullet between
        // them does not end it. The plain paragraph does, so item 5 gets the new id 6, and the
        // item in the next chapter gets 7. Zero also stands on paragraphs that are not numbered,
        // so it does not by itself mark a list.
        QCOMPARE(ids, QList<int>({ 0, 0, 0, 0, 6, 0, 7 }));
    }
};

// The .moc file is included below because the class with Q_OBJECT is defined in this source file,
// not in a header.
MORVANE_TEST(TestBookToDocx)
#include "tst_book_to_docx.moc"
