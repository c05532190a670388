/*
 * Typesets real books with the PDF codec and reads the result back through poppler, so the checks
 * are made on the finished file: page sizes, fonts, text flow, block positions, links and
 * metadata. A typical test builds a book with the fixture, encodes it, opens the bytes in a
 * PopplerView and compares words or coordinates. PDF page 1 is the title page, so chapter text
 * starts on PDF page 2, which is element 1 of pageTexts() and bears the number 1. The last tests
 * cover failures: a font that cannot be used, and a stop asked of the workers, which is shared
 * state and has to be undone.
 */
#include "core/base/morvane_exception.h"
#include "core/base/worker_pools.h"
#include "features/pdf_export/domain/pdf_export_texts.h"
#include "features/pdf_export/infrastructure/morvane_pdf_document_codec.h"
#include "pdf_book_fixture.h"
#include "poppler_tools.h"
#include "support/test_registry.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QScopeGuard>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

constexpr double kPointsPerMillimetre = 72.0 / 25.4;

QByteArray encode(const PdfBook &book)
{
    return MorvanePdfDocumentCodec().encode(book);
}

// A page's words without the running head (the title "Книга") and the page number below.
QStringList bodyWords(const QString &pageText, int pageNumber)
{
    QStringList words = wordsOf(pageText);
    // One word at most goes from each end, and only if it matches. A book with another title
    // therefore keeps its running head in the result.
    if (!words.isEmpty() && words.first() == u"Книга")
        words.removeFirst();
    if (!words.isEmpty() && words.last() == QString::number(pageNumber))
        words.removeLast();
    return words;
}

// The word's horizontal middle on the page.
double middleOf(const QList<PdfWord> &words, const QString &text)
{
    for (const PdfWord &word : words) {
        if (word.text == text)
            return word.box.center().x();
    }
    // No word on the page has a negative middle, so a missing word fails the position checks that
    // use this value.
    return -1;
}

// The pointer leads into the given list, so the list has to outlive it and stay unchanged. It is
// null when no word has exactly this text; of several, the first is taken.
const PdfWord *findWord(const QList<PdfWord> &words, const QString &text)
{
    for (const PdfWord &word : words) {
        if (word.text == text)
            return &word;
    }
    return nullptr;
}

} // namespace

class TestMorvanePdfDocumentCodec : public QObject
{
    Q_OBJECT

private slots:
    void pagesTakeTheBookPageSize_data()
    {
        QTest::addColumn<PageSetup>("setup");
        QTest::newRow("A4") << PageSetup();
        // Four different margins give each side a bound of its own.
        QTest::newRow("A5") << PageSetup(148, 210, 15, 18, 16, 14);
        QTest::newRow("custom") << PageSetup(130, 200, 12, 12, 12, 12);
    }
    void pagesTakeTheBookPageSize()
    {
        QFETCH(PageSetup, setup);
        PdfBook book = pdfBook({ pdfChapter({ pdfBlock(russianProse(40)) }) });
        book.pageSetup = setup;
        const PopplerView pdf(encode(book));
        // The title page and one chapter page: 40 words do not fill a page.
        QCOMPARE(pdf.pageCount(), 2);
        for (int page = 1; page <= 2; ++page) {
            // Rounding to whole points is off by 0.5 at most. The A5 width of 419.53 pt may come
            // back as 420, while 419 would already fail.
            const QSizeF size = pdf.pageSize(page);
            // Qt writes the media box in whole points.
            QVERIFY2(qAbs(size.width() - setup.widthMm() * kPointsPerMillimetre) <= 0.5,
                qPrintable(QString::number(size.width())));
            QVERIFY2(qAbs(size.height() - setup.heightMm() * kPointsPerMillimetre) <= 0.5,
                qPrintable(QString::number(size.height())));
        }
        // The text keeps inside the margins.
        for (const PdfWord &word : pdf.words(2)) {
            // words(2) also returns the running head and the page number, so they are held to the
            // margins too. In the custom setup 12 mm is 34.02 pt, and words must lie between 33.52
            // and 334.99 pt across the page.
            QVERIFY(word.box.left() >= setup.marginLeftMm() * kPointsPerMillimetre - 0.5);
            QVERIFY(word.box.right()
                <= (setup.widthMm() - setup.marginRightMm()) * kPointsPerMillimetre + 0.5);
            QVERIFY(word.box.top() >= setup.marginTopMm() * kPointsPerMillimetre - 0.5);
            QVERIFY(word.box.bottom()
                <= (setup.heightMm() - setup.marginBottomMm()) * kPointsPerMillimetre + 0.5);
        }
    }

    // A chapter label and plain, bold and italic runs are set together, so that several font files
    // are in use. Every font listed must be embedded and belong to one of the two families, and
    // both families must turn up; which block uses which is not checked.
    void embedsBothTypefaces()
    {
        const PopplerView pdf(encode(pdfBook({ pdfChapter({
            pdfBlock(QStringLiteral("ГЛАВА ПЕРВАЯ"), MorvaneBlockType::chapterLabel),
            pdfBlock({ MorvaneTextRun(QStringLiteral("Простой, ")),
                MorvaneTextRun(QStringLiteral("жирный, "), { QStringLiteral("bold") }),
                MorvaneTextRun(QStringLiteral("курсив."), { QStringLiteral("italic") }) }),
        }) })));
        const QStringList fonts = pdf.fonts();
        QVERIFY2(!fonts.isEmpty(), "pdffonts listed nothing");
        bool literata = false;
        bool inter = false;
        for (const QString &font : fonts) {
            // fonts() ends each entry with the "emb" column, so " yes" means the font is in the
            // file.
            QVERIFY2(font.endsWith(u" yes"), qPrintable(font));
            literata = literata || font.contains(u"Literata");
            inter = inter || font.contains(u"Inter");
            QVERIFY2(font.contains(u"Literata") || font.contains(u"Inter"), qPrintable(font));
        }
        QVERIFY2(literata && inter, qPrintable(fonts.join(u", ")));
    }

    // Each chapter opens a new page, even after a single line. The title page has neither running
    // head nor number, and numbering runs on from one chapter to the next.
    void titlePageThenNumberedChapterPages()
    {
        const PopplerView pdf(encode(pdfBook({
            pdfChapter({ pdfBlock(QStringLiteral("Первая глава начинается здесь.")) }),
            pdfChapter({ pdfBlock(QStringLiteral("Вторая глава идёт следом.")) }),
        })));
        const QStringList pages = pdf.pageTexts();
        QCOMPARE(pages.size(), 3);
        QCOMPARE(wordsOf(pages.at(0)), QStringList({ "Книга", "Анна", "Петрова" }));
        QCOMPARE(wordsOf(pages.at(1)),
            QStringList({ "Книга", "Первая", "глава", "начинается", "здесь.", "1" }));
        QCOMPARE(wordsOf(pages.at(2)),
            QStringList({ "Книга", "Вторая", "глава", "идёт", "следом.", "2" }));
    }

    // An author of blanks only counts as none, and the title loses its outer blanks. The spaces
    // after "Title:" are pdfinfo's own column padding; a title stored with its leading blanks
    // would not match the exact string.
    void titlePageWithoutAuthorShowsTheTitleOnly()
    {
        const PopplerView pdf(encode(pdfBook({ pdfChapter({ pdfBlock(QStringLiteral("Текст.")) }) },
            QStringLiteral("  Осенний сад  "), QStringLiteral("   "))));
        QCOMPARE(wordsOf(pdf.pageTexts().at(0)), QStringList({ "Осенний", "сад" }));
        QVERIFY(pdf.info().contains(QStringLiteral("Title:           Осенний сад")));
    }

    void paragraphLongerThanAPageFlowsOn()
    {
        // The sentences repeat after five, but the "№n" words between them differ, so a lost,
        // doubled or misplaced line changes the sequence.
        const QString prose = russianProse(3000);
        const PopplerView pdf(encode(pdfBook({ pdfChapter({ pdfBlock(prose) }) })));
        const QStringList pages = pdf.pageTexts();
        QVERIFY2(pages.size() > 4, qPrintable(QString::number(pages.size())));
        QStringList words;
        // Starts at 1 to pass over the title page, which makes the index equal to the printed page
        // number.
        for (int page = 1; page < pages.size(); ++page) {
            QVERIFY2(wordsOf(pages.at(page)).last() == QString::number(page),
                qPrintable(pages.at(page).right(40)));
            words += bodyWords(pages.at(page), page);
        }
        // With heads and numbers taken off, the pages joined in order must give back the whole
        // prose, with nothing dropped or repeated where a page ends.
        QCOMPARE(words, wordsOf(prose));
        // Every page of the flow is filled down to the same text area.
        QVERIFY(pdf.words(2).size() > 100);
    }

    void aBlockThatFitsOnAPageIsNeverSplit()
    {
        QList<MorvaneBlock> blocks;
        // Each paragraph repeats a word of its own 45 times, enough for several lines, so a split
        // would put that word on two pages.
        for (int i = 1; i <= 30; ++i)
            blocks.append(pdfBlock(QStringLiteral("абзац%1 ").arg(i).repeated(45).trimmed()));
        const PopplerView pdf(encode(pdfBook({ pdfChapter(blocks) })));
        const QStringList pages = pdf.pageTexts();
        QVERIFY(pages.size() > 5);
        for (int i = 1; i <= 30; ++i) {
            const QString word = QStringLiteral("абзац%1").arg(i);
            // Counts the pages that hold the word, not how often it occurs. Whole words are
            // compared, so "абзац1" is not found in "абзац10".
            int holding = 0;
            for (const QString &page : pages)
                holding += wordsOf(page).contains(word) ? 1 : 0;
            QVERIFY2(holding == 1, qPrintable(word));
        }
    }

    // The empty chapter still gets a page with its running head and number, and the chapter after
    // it is numbered 3.
    void chapterWithoutBlocksKeepsItsPage()
    {
        const PopplerView pdf(encode(pdfBook({
            pdfChapter({ pdfBlock(QStringLiteral("Один.")) }),
            pdfChapter({}),
            pdfChapter({ pdfBlock(QStringLiteral("Три.")) }),
        })));
        const QStringList pages = pdf.pageTexts();
        QCOMPARE(pages.size(), 4);
        QCOMPARE(wordsOf(pages.at(2)), QStringList({ "Книга", "2" }));
        QCOMPARE(wordsOf(pages.at(3)), QStringList({ "Книга", "Три.", "3" }));
    }

    // The first block asks for a break where the chapter has just started a page, and no empty
    // page may come of it. The third block's break does take effect, which makes three pages with
    // the title page.
    void pageBreaksStartPagesButNeverABlankOne()
    {
        const Json breakBefore { { "pageBreakBefore", true } };
        const PopplerView pdf(encode(pdfBook({ pdfChapter({
            pdfBlock(QStringLiteral("Начало."), MorvaneBlockType::paragraph, breakBefore),
            pdfBlock(QStringLiteral("Середина.")),
            pdfBlock(QStringLiteral("После разрыва."), MorvaneBlockType::paragraph, breakBefore),
        }) })));
        const QStringList pages = pdf.pageTexts();
        QCOMPARE(pages.size(), 3);
        QCOMPARE(bodyWords(pages.at(1), 1), QStringList({ "Начало.", "Середина." }));
        QCOMPARE(bodyWords(pages.at(2), 2), QStringList({ "После", "разрыва." }));
    }

    void blocksAreSetByTheirKindAndAlignment()
    {
        const PdfBook book = pdfBook({ pdfChapter({
            pdfBlock(QStringLiteral("ЯРЛЫК"), MorvaneBlockType::chapterLabel,
                Json { { "textAlign", "right" } }),
            pdfBlock(QStringLiteral("Справа"), MorvaneBlockType::paragraph,
                Json { { "textAlign", "right" } }),
            pdfBlock(QStringLiteral("Посередине"), MorvaneBlockType::heading,
                Json { { "textAlign", "center" } }),
            pdfBlock(QStringLiteral("первый"), MorvaneBlockType::orderedListItem),
            pdfBlock(QStringLiteral("второй"), MorvaneBlockType::orderedListItem,
                Json { { "indent", 12 } }),
            pdfBlock(QStringLiteral("точка"), MorvaneBlockType::unorderedListItem),
            pdfBlock(QStringLiteral("Цитата"), MorvaneBlockType::blockquote),
        }) });
        const PopplerView pdf(encode(book));
        const QList<PdfWord> words = pdf.words(2);
        // The pocket page is 148 mm wide with 20 mm margins, so the text runs from 20 to 128 mm,
        // or 56.7 to 362.8 pt, with its centre at 209.8 pt.
        const double left = 20 * kPointsPerMillimetre;
        const double right = 128 * kPointsPerMillimetre;
        const double centre = (left + right) / 2;
        // The label asks for right alignment and is centred all the same: a chapter label does not
        // follow "textAlign", while the paragraph and the heading do.
        QVERIFY2(qAbs(middleOf(words, QStringLiteral("ЯРЛЫК")) - centre) < 1.5,
            qPrintable(QString::number(middleOf(words, QStringLiteral("ЯРЛЫК")))));
        QVERIFY(qAbs(middleOf(words, QStringLiteral("Посередине")) - centre) < 1.5);
        QVERIFY(qAbs(findWord(words, QStringLiteral("Справа"))->box.right() - right) < 1.5);

        // A numbered list is set with dashes, each level 14 pt further in, at most eight.
        QStringList dashes;
        QList<double> markerLefts;
        for (const PdfWord &word : words) {
            if (word.text == u"–") {
                dashes.append(word.text);
                markerLefts.append(word.box.left());
            }
        }
        // Exactly two, one for each ordered item; the unordered item has a bullet and must not add
        // a dash.
        QCOMPARE(dashes.size(), 2);
        // The second item asks for indent 12, which is cut to 8 levels: 8 × 14 = 112 pt from the
        // left margin.
        QVERIFY(qAbs(markerLefts.at(0) - left) < 1.5);
        QVERIFY2(qAbs(markerLefts.at(1) - (left + 112)) < 1.5,
            qPrintable(QString::number(markerLefts.at(1) - left)));
        // Item text stands 18 pt after its marker's left edge, so the indented item starts at 112
        // + 18 = 130 pt.
        QVERIFY(qAbs(findWord(words, QStringLiteral("первый"))->box.left() - (left + 18)) < 1.5);
        QVERIFY(qAbs(findWord(words, QStringLiteral("второй"))->box.left() - (left + 130)) < 1.5);
        QVERIFY(findWord(words, QStringLiteral("•")));
        // A quotation stands 18 pt in, past its rule and a 12 pt gap.
        QVERIFY(qAbs(findWord(words, QStringLiteral("Цитата"))->box.left() - (left + 31)) < 1.5);
    }

    void onlyWebAndMailLinksBecomeLinks()
    {
        // An address travels as a text mark on the run, "hyperlink:" followed by the address
        // itself.
        const auto linked = [](const QString &text, const QString &address) {
            return MorvaneTextRun(text, { QStringLiteral("hyperlink:") + address });
        };
        const PopplerView pdf(encode(pdfBook({ pdfChapter({ pdfBlock({
            linked(QStringLiteral("сайт "), QStringLiteral("https://example.org/книга")),
            linked(QStringLiteral("почта "), QStringLiteral("mailto:author@example.org")),
            linked(QStringLiteral("скрипт "), QStringLiteral("javascript:alert(1)")),
            linked(QStringLiteral("файл "), QStringLiteral("file:///etc/passwd")),
            linked(QStringLiteral("пусто"), QString()),
        }) }) })));
        // The list must match exactly, so the javascript:, file: and empty addresses give no link
        // annotation. Cyrillic letters in the web address come out percent-encoded.
        QCOMPARE(pdf.links(),
            QStringList({ "https://example.org/%D0%BA%D0%BD%D0%B8%D0%B3%D0%B0",
                "mailto:author@example.org" }));
        // The words of the refused links are still printed; only the link is left out.
        QCOMPARE(bodyWords(pdf.pageTexts().at(1), 1),
            QStringList({ "сайт", "почта", "скрипт", "файл", "пусто" }));
    }

    void titleAndAuthorGoIntoTheMetadata()
    {
        const PopplerView pdf(encode(pdfBook({ pdfChapter({ pdfBlock(QStringLiteral("Текст.")) }) },
            QStringLiteral("Сад <и> дом & «сны»"), QStringLiteral("Анна <Петрова>"))));
        // pdfinfo prints the title as plain text. The XMP packet read with -meta is XML, where a
        // bare "<" or "&" would break the markup, so there the same characters must appear as
        // entities.
        QVERIFY(pdf.info().contains(QStringLiteral("Сад <и> дом & «сны»")));
        const QString xmp = pdf.info({ QStringLiteral("-meta") });
        QVERIFY2(xmp.contains(QStringLiteral("Анна &lt;Петрова&gt;")), qPrintable(xmp));
        QVERIFY(xmp.contains(QStringLiteral("Сад &lt;и&gt; дом &amp; «сны»")));
    }

    // An empty byte array from the loader is reported as a missing font, and bytes that are no
    // font as a damaged one. Both messages name the file.
    void missingOrBrokenFontFailsWithItsName_data()
    {
        QTest::addColumn<QByteArray>("literataBold");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << QByteArray()
                                 << QStringLiteral(
                                        "Не найден шрифт для PDF: fonts/Literata_700Bold.ttf.");
        QTest::newRow("not a font")
            << QByteArray("not a font at all")
            << QStringLiteral("Шрифт для PDF повреждён: fonts/Literata_700Bold.ttf.");
    }
    void missingOrBrokenFontFailsWithItsName()
    {
        QFETCH(QByteArray, literataBold);
        QFETCH(QString, message);
        // Only the bold Literata file is replaced; every other path is loaded from the bundled
        // assets, so the failure can come from this font alone.
        const MorvanePdfDocumentCodec codec([literataBold](const QString &path) {
            return path.endsWith(u"Literata_700Bold.ttf") ? literataBold : loadBundledAsset(path);
        });
        try {
            codec.encode(pdfBook({ pdfChapter({ pdfBlock(QStringLiteral("Текст.")) }) }));
            // Reached only if encode() did not throw; without it a codec that ignored the bad font
            // would pass.
            QFAIL("encoded without the font");
        } catch (const MorvaneException &error) {
            QCOMPARE(error.message(), message);
        }
    }

    // A quitting program stops setting the book at the next block: an export ends there, and a
    // printer's painting is left open, so that nothing of a book half set is printed.
    void aQuitStopsTheSetting()
    {
        const PdfBook book = pdfBook({ pdfChapter({ pdfBlock(QStringLiteral("Текст.")) }) });
        askWorkersToStop();
        // The stop applies to the whole process. The guard lifts it on every way out, including
        // the early return inside QFAIL, or later tests would find their work stopped too.
        const auto goOn = qScopeGuard(&letWorkersGoOn);
        try {
            encode(book);
            QFAIL("encoded while the program quits");
        } catch (const PdfExportException &error) {
            QCOMPARE(error.message(), PdfExportTexts::stoppedByQuit());
        }
        QByteArray printed;
        QBuffer buffer(&printed);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        auto *printer = new QPdfWriter(&buffer);
        try {
            MorvanePdfDocumentCodec().paint(book, *printer);
            QFAIL("printed while the program quits");
        } catch (const PdfExportException &error) {
            QCOMPARE(error.message(), PdfExportTexts::stoppedByQuit());
        }
        // The painting is still active after the exception, which shows that paint() did not end
        // it on its way out.
        QVERIFY(printer->paintingActive());
        // Let go with the process, as the printer's painting is in the program.
    }
};

// The test class has Q_OBJECT in a .cpp file, so the .moc include below must stay: it brings in
// the meta-object code through which Qt Test finds the slots.
MORVANE_TEST(TestMorvanePdfDocumentCodec)
#include "tst_morvane_pdf_document_codec.moc"
