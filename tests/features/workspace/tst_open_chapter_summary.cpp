#include "features/editor/application/morvane_editor_controller.h"
#include "features/workspace/application/open_chapter_summary.h"
#include "features/workspace/domain/page_titles.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

namespace {

constexpr int kBlocks = 5000;

// A long chapter: a heading every hundred paragraphs (some of them blank).
MorvaneDocument longChapter()
{
    QList<MorvaneBlock> blocks;
    for (int i = 0; i < kBlocks; ++i) {
        if (i % 100 == 0) {
            blocks.append(MorvaneBlock::plain(QStringLiteral("h%1").arg(i),
                MorvaneBlockType::heading,
                i % 300 == 0 ? QStringLiteral("  ") : QStringLiteral(" Часть %1 ").arg(i / 100)));
        } else {
            blocks.append(MorvaneBlock::plain(QStringLiteral("p%1").arg(i),
                MorvaneBlockType::paragraph,
                QStringLiteral("Он шёл по дороге %1 раз, и ветер стих.").arg(i)));
        }
    }
    return MorvaneDocument(QStringLiteral("c"), QStringLiteral("Глава"), blocks);
}

// Pages of seven blocks, with the page after every tenth one left to no block (as the further
// page of a block taller than a page is).
QList<QStringList> pagesOf(const MorvaneEditorController &controller)
{
    QList<QStringList> pages { QStringList() };
    for (const MorvaneBlock &block : controller.blocks()) {
        if (pages.constLast().size() == 7) {
            if (pages.size() % 10 == 0)
                pages.append(QStringList());
            pages.append(QStringList());
        }
        pages.last().append(block.id());
    }
    return pages;
}

} // namespace

class TestOpenChapterSummary : public QObject
{
    Q_OBJECT

private slots:
    // Each edit of a 5,000-paragraph chapter reads the blocks it touched and no more, and the
    // words and page titles stay those of a count of the whole chapter.
    void anEditReadsOnlyTheBlocksItTouched_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<int>("blocksRead");
        QTest::newRow("a letter") << "letter" << 1;
        QTest::newRow("Enter") << "enter" << 2;
        QTest::newRow("a join") << "join" << 1;
        QTest::newRow("a heading made") << "heading" << 1;
        QTest::newRow("a paste of paragraphs") << "paste" << 2;
    }
    void anEditReadsOnlyTheBlocksItTouched()
    {
        QFETCH(QString, edit);
        QFETCH(int, blocksRead);
        MorvaneEditorController controller(longChapter());
        OpenChapterSummary summary;
        summary.follow(&controller);
        QCOMPARE(summary.blocksRead(), qsizetype(kBlocks));
        const auto matchesAWholeCount = [&] {
            const MorvaneDocument document = controller.document();
            const QList<QStringList> pages = pagesOf(controller);
            QCOMPARE(summary.words(), qint64(documentWordCount(document)));
            QMap<int, QString> titled;
            const QList<std::optional<QString>> titles = pageTitles(document, pages);
            for (int page = 0; page < titles.size(); ++page) {
                if (titles.at(page))
                    titled.insert(page, *titles.at(page));
            }
            QVERIFY(!titled.isEmpty());
            QCOMPARE(summary.pageTitles(pages), titled);
        };
        matchesAWholeCount();

        const QString id = QStringLiteral("p2345");
        const QString text = controller.blockAt(controller.indexOfBlock(id)).text();
        controller.selectTextRange(id, 10, 10);
        if (edit == QStringLiteral("letter"))
            controller.replaceText(id, text + QStringLiteral(" Да"), int(text.size()) + 3, int(text.size()) + 3);
        else if (edit == QStringLiteral("enter"))
            QVERIFY(controller.splitBlock(id, 10));
        else if (edit == QStringLiteral("join"))
            QVERIFY(controller.mergeWithPrevious(id));
        else if (edit == QStringLiteral("heading"))
            controller.toggleHeading();
        else
            QVERIFY(controller.insertParagraphs({ QStringLiteral("Первый"), QStringLiteral("Второй абзац") }));
        QCOMPARE(summary.blocksRead() - kBlocks, qsizetype(blocksRead));
        matchesAWholeCount();

        // Undoing puts the blocks before the edit back: one or two.
        const qsizetype beforeUndo = summary.blocksRead();
        controller.undo();
        QVERIFY(summary.blocksRead() - beforeUndo <= 2);
        matchesAWholeCount();
        controller.redo();
        matchesAWholeCount();

        // Following the same controller again reads nothing; another one is read whole.
        const qsizetype before = summary.blocksRead();
        summary.follow(&controller);
        QCOMPARE(summary.blocksRead(), before);
        MorvaneEditorController other(longChapter());
        summary.follow(&other);
        QCOMPARE(summary.blocksRead(), qsizetype(kBlocks));
        QCOMPARE(summary.words(), qint64(documentWordCount(other.document())));
    }
};

MORVANE_TEST(TestOpenChapterSummary)
#include "tst_open_chapter_summary.moc"
