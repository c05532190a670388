/*
 * Checks that the page breaks of a chapter are kept on disk and reused only for the input they
 * were measured from. rememberedPages takes a chapter, its appearance, the page geometry and a
 * cache, and its measured flag tells whether the pages were worked out anew or came from a stored
 * entry. planDocumentPages gives the expected pages without the cache, and idsOf reduces both to
 * block ids for comparison. Each test run has its own temporary folder, so entries do not pass
 * between runs. The trimming test works on the cache alone, with made-up keys and file times set
 * by hand.
 */
#include "core/io/atomic_file.h"
#include "features/editor/domain/page_measure_key.h"
#include "features/editor/domain/plan_document_pages.h"
#include "features/workspace/application/remembered_pages.h"
#include "features/workspace/infrastructure/page_measure_cache.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>

using namespace morvane;

namespace {

// The space at the end separates the repeats; chapter() trims the last one off.
const QString kSentence = QStringLiteral(
    "Вечером она вернулась домой, долго стояла у окна и смотрела, как над рекой поднимается "
    "туман, пока в соседнем доме не погасли последние огни. ");

// A text column of 400 × 300 px: a few paragraphs fill a page.
const PageGeometry kPage(500, 500, 50, 100, 50, 100, 28);

// Builds the same blocks on every call, so a test can call it again and expect the same key.
// Lengths cycle through 1, 2, 3 and 4 sentences: block 3 has four, block 4 has one again.
MorvaneDocument chapter()
{
    QList<MorvaneBlock> blocks;
    for (int i = 0; i < 12; ++i) {
        blocks.append(MorvaneBlock::plain(QStringLiteral("b%1").arg(i),
            i == 0 ? MorvaneBlockType::heading : MorvaneBlockType::paragraph,
            kSentence.repeated(1 + i % 4).trimmed()));
    }
    return MorvaneDocument(QStringLiteral("c1"), QStringLiteral("Глава"), blocks);
}

// Plans compare equal when the same ids fall on the same pages in the same order; the text of the
// blocks plays no part.
QList<QStringList> idsOf(const QList<QList<MorvaneBlock>> &pages)
{
    QList<QStringList> ids;
    for (const QList<MorvaneBlock> &page : pages) {
        QStringList one;
        for (const MorvaneBlock &block : page)
            one.append(block.id());
        ids.append(one);
    }
    return ids;
}

// index must be that of an existing block, as the entry is overwritten in place. The list is a
// copy, so the document passed in stays as it was.
MorvaneDocument withBlock(const MorvaneDocument &document, int index, const MorvaneBlock &block)
{
    QList<MorvaneBlock> blocks = document.blocks();
    blocks[index] = block;
    return document.withBlocks(blocks);
}

// Sets both the access and the modification time, so it does not matter which of them counts as
// the last use. A failed QVERIFY here marks the test as failed but returns only from this helper.
void setUsedAt(const QString &path, qint64 secondsSinceEpoch)
{
    const timespec times[2] = { { secondsSinceEpoch, 0 }, { secondsSinceEpoch, 0 } };
    QVERIFY(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
}

// Lists regular files ending in .pages, so temporary names such as .x.pages.tmp-1-abcdef and a
// folder bearing an entry's name are left out.
QStringList entriesIn(const QString &folder)
{
    return QDir(folder).entryList({ QStringLiteral("*.pages") }, QDir::Files, QDir::Name);
}

} // namespace

class TestPageMeasureCache : public QObject
{
    Q_OBJECT

private slots:
    void aChapterMeasuredOnceIsNotShapedAgain()
    {
        QTemporaryDir folder;
        const PageMeasureCache cache(folder.path());
        const MorvaneDocument document = chapter();
        const auto fresh = planDocumentPages(document, DocumentAppearance(), kPage);
        // With more than two pages the comparisons below cover real page breaks; a chapter on a
        // single page would match too easily.
        QVERIFY(fresh.size() > 2);

        const RememberedPages first = rememberedPages(document, DocumentAppearance(), kPage, cache);
        QVERIFY(first.measured);
        QCOMPARE(idsOf(first.pages), idsOf(fresh));
        const RememberedPages again = rememberedPages(document, DocumentAppearance(), kPage, cache);
        QVERIFY(!again.measured);
        QCOMPARE(idsOf(again.pages), idsOf(fresh));
        // The very blocks of the chapter, not copies.
        QVERIFY(again.pages.at(0).at(0).isSameAs(document.blocks().at(0)));
        // A second process's store over the same folder finds it as well.
        QVERIFY(
            !rememberedPages(document, DocumentAppearance(), kPage, PageMeasureCache(folder.path()))
                 .measured);
    }

    // Anything that can move a line break names another measurement: the chapter is measured
    // anew and gets the pages a fresh measurement gives, never the ones kept for the old input.
    void aChangedInputIsMeasuredAnew_data()
    {
        QTest::addColumn<MorvaneDocument>("document");
        QTest::addColumn<DocumentAppearance>("appearance");
        QTest::addColumn<PageGeometry>("geometry");
        const MorvaneDocument base = chapter();
        // The fourth block, a paragraph of four sentences. The rows that alter it keep its id, so
        // the difference lies in its text, runs, type or metadata alone.
        const MorvaneBlock third = base.blocks().at(3);
        const DocumentAppearance look;
        QTest::newRow("a letter typed") << withBlock(base, 3,
            MorvaneBlock::plain(third.id(), third.type(), third.text() + QStringLiteral("ы")))
                                        << look << kPage;
        QTest::newRow("a paragraph made bold") << withBlock(
            base, 3, third.withRuns({ MorvaneTextRun(third.text(), { QStringLiteral("bold") }) }))
                                               << look << kPage;
        QTest::newRow("a paragraph made a heading")
            << withBlock(base, 3, third.withType(MorvaneBlockType::heading)) << look << kPage;
        QTest::newRow("a page break before a paragraph") << withBlock(
            base, 3, third.withMetadata(third.metadata().with("pageBreakBefore", true)))
                                                         << look << kPage;
        QTest::newRow("a paragraph taken out")
            << base.withBlocks(base.blocks().mid(0, 3) + base.blocks().mid(4)) << look << kPage;
        // A margin of 80 instead of 50 px narrows the text column from 400 to 370 px.
        QTest::newRow("a wider margin")
            << base << look << PageGeometry(500, 500, 80, 100, 50, 100, 28);
        // A height of 460 instead of 500 px leaves 260 px for text instead of 300.
        QTest::newRow("a shorter page")
            << base << look << PageGeometry(500, 460, 50, 100, 50, 100, 28);
        QTest::newRow("a larger type")
            << base << look.withTypography(look.typography().withFontSizePt(16)) << kPage;
        QTest::newRow("a looser line")
            << base << look.withTypography(look.typography().withLineHeight(1.9)) << kPage;
        QTest::newRow("wider letter spacing")
            << base << look.withTypography(look.typography().withLetterSpacingEm(0.1)) << kPage;
        QTest::newRow("the continuous canvas")
            << base << look.withCanvasMode(CanvasMode::continuous) << kPage;
    }
    void aChangedInputIsMeasuredAnew()
    {
        QFETCH(MorvaneDocument, document);
        QFETCH(DocumentAppearance, appearance);
        QFETCH(PageGeometry, geometry);
        QTemporaryDir folder;
        const PageMeasureCache cache(folder.path());
        // The unchanged chapter is stored first, so the folder holds an entry that would be picked
        // up by mistake if the key ignored the changed input.
        QVERIFY(rememberedPages(chapter(), DocumentAppearance(), kPage, cache).measured);

        QVERIFY(pageMeasureKey(document, appearance, geometry)
            != pageMeasureKey(chapter(), DocumentAppearance(), kPage));
        const RememberedPages changed = rememberedPages(document, appearance, geometry, cache);
        QVERIFY(changed.measured);
        QCOMPARE(idsOf(changed.pages), idsOf(planDocumentPages(document, appearance, geometry)));
        // The second call finds an entry, which shows that the new measurement was stored under
        // its own key.
        QVERIFY(!rememberedPages(document, appearance, geometry, cache).measured);
    }

    // What lies in the folder is outside input: whatever it holds, the pages are the chapter's
    // own, and only time is lost.
    void aDamagedEntryIsMeasuredAnew_data()
    {
        QTest::addColumn<int>("damage");
        QTest::newRow("emptied") << 0;
        QTest::newRow("cut short") << 1;
        QTest::newRow("one byte changed") << 2;
        QTest::newRow("another chapter's entry under its name") << 3;
        QTest::newRow("sizes that do not add up to its blocks") << 4;
        QTest::newRow("a folder in its place") << 5;
    }
    void aDamagedEntryIsMeasuredAnew()
    {
        QFETCH(int, damage);
        QTemporaryDir folder;
        const PageMeasureCache cache(folder.path());
        const MorvaneDocument document = chapter();
        QVERIFY(rememberedPages(document, DocumentAppearance(), kPage, cache).measured);
        const QString path
            = folder.filePath(entriesIn(folder.path()).value(0, QStringLiteral("none")));
        QVERIFY(QFile::exists(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        const QByteArray key = pageMeasureKey(document, DocumentAppearance(), kPage);
        // Prepares the bytes that are written back under the entry's name further down. Damage 5
        // has no case, since it puts a folder there instead of bytes.
        switch (damage) {
        case 0:
            bytes.clear();
            break;
        case 1:
            bytes.chop(7);
            break;
        case 2:
            // XOR with a nonzero value changes the byte whatever it was, and the length stays the
            // same, so the size of the file cannot give the damage away.
            bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x10);
            break;
        // A complete entry of a two-block chapter is moved to this chapter's file name, so the
        // name alone cannot vouch for the content. The braces are needed: without them the jump to
        // case 4 would cross the initialisation of these variables, which does not compile.
        case 3: {
            const MorvaneDocument other = document.withBlocks(document.blocks().mid(0, 2));
            QVERIFY(cache.store(pageMeasureKey(other, DocumentAppearance(), kPage), { 2 }));
            QFile::remove(path);
            const QStringList left = entriesIn(folder.path());
            QCOMPARE(left.size(), 1);
            QVERIFY(QFile::rename(folder.filePath(left.constFirst()), path));
            QFile moved(path);
            QVERIFY(moved.open(QIODevice::ReadOnly));
            bytes = moved.readAll();
            break;
        }
        case 4:
            // This entry is well formed and has the right key, but its sizes cover 3 + 3 = 6
            // blocks while the chapter has 12. Only a comparison with the chapter can show that.
            QVERIFY(cache.store(key, { 3, 3 }));
            QFile stored(path);
            QVERIFY(stored.open(QIODevice::ReadOnly));
            bytes = stored.readAll();
            break;
        }
        if (damage == 5) {
            QVERIFY(QFile::remove(path));
            QVERIFY(QDir().mkpath(path));
        } else {
            replaceFileWithoutSync(path, bytes);
            // Damage 0 to 3 is already refused by the lookup itself. Number 4 is left out because
            // find gets just the key and cannot hold the sizes against the chapter's blocks.
            if (damage <= 3)
                QVERIFY(!cache.find(key));
        }

        const RememberedPages pages = rememberedPages(document, DocumentAppearance(), kPage, cache);
        QVERIFY(pages.measured);
        QCOMPARE(
            idsOf(pages.pages), idsOf(planDocumentPages(document, DocumentAppearance(), kPage)));
        if (damage != 5) // the entry written anew is found next time
            QVERIFY(!rememberedPages(document, DocumentAppearance(), kPage, cache).measured);
    }

    void aStoreThatCannotBeWrittenOnlyCostsTime()
    {
        QTemporaryDir folder;
        const QString blocked = folder.filePath(QStringLiteral("file"));
        // A regular file stands where the cache needs a parent folder, so its own folder cannot be
        // created and nothing can be stored.
        replaceFileWithoutSync(blocked, "not a folder");
        const PageMeasureCache cache(blocked + QStringLiteral("/measurements"));
        const MorvaneDocument document = chapter();
        // The second round has to measure again, as the first could leave no entry behind; the
        // pages are right both times.
        for (int time = 0; time < 2; ++time) {
            const RememberedPages pages
                = rememberedPages(document, DocumentAppearance(), kPage, cache);
            QVERIFY(pages.measured);
            QCOMPARE(idsOf(pages.pages),
                idsOf(planDocumentPages(document, DocumentAppearance(), kPage)));
        }
    }

    // Trimming goes by the last use, so a book opened every day keeps its measurements while
    // the ones of books long closed go first; leftovers of interrupted writes go as well.
    void trimmingKeepsTheEntriesUsedLast()
    {
        QTemporaryDir folder;
        // Each entry takes a block of the disk, however small it is.
        const qint64 entryBytes = PageMeasureCache::kBlockBytes;

        // Room for ten entries; twelve are written, a day apart, the oldest first.
        const PageMeasureCache cache(folder.path(), entryBytes * 10);
        // Read once, so that the ages of all entries and of the leftover are counted from the same
        // moment.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QList<QByteArray> keys;
        for (int i = 0; i < 12; ++i) {
            // The keys are one letter repeated, a to l, so the twelve file names differ.
            keys.append(QByteArray(ContentDigestSize, char('a' + i)));
            QVERIFY(cache.store(keys.last(), QList<int>(40, 3)));
            // Has to follow store, because writing the file gives it the current time. Entry i is
            // set to 12 - i days ago: entry 0 to twelve days, entry 11 to one. The path is rebuilt
            // from the key in hex and must match the name the cache uses.
            setUsedAt(cache.folder() + u'/' + QString::fromLatin1(keys.last().toHex())
                    + QStringLiteral(".pages"),
                now - (12 - i) * 86400);
        }
        // The oldest one is used again now.
        QVERIFY(cache.find(keys.at(0)));
        const QString leftover = folder.filePath(QStringLiteral(".x.pages.tmp-1-abcdef"));
        const QString fresh = folder.filePath(QStringLiteral(".y.pages.tmp-1-abcdef"));
        replaceFileWithoutSync(leftover, "half");
        replaceFileWithoutSync(fresh, "half");
        // Two days without a change mark this one as abandoned, while the other keeps the time of
        // its writing just now.
        setUsedAt(leftover, now - 2 * 86400);

        cache.trim();
        const QStringList kept = entriesIn(folder.path());
        // Seven rather than ten: a trim goes below the limit, not just down to it. By last use,
        // those seven are entry 0, looked up a moment ago, and entries 6 to 11.
        QCOMPARE(kept.size(), 7);
        QVERIFY(cache.find(keys.at(0)));
        QVERIFY(!cache.find(keys.at(1)));
        QVERIFY(!cache.find(keys.at(2)));
        QVERIFY(cache.find(keys.at(11)));
        QVERIFY(!QFile::exists(leftover));
        // A write that may still be under way is left alone.
        QVERIFY(QFile::exists(fresh));

        // Within its limit, the folder is left as it is.
        const QStringList before = entriesIn(folder.path());
        cache.trim();
        QCOMPARE(entriesIn(folder.path()), before);
    }

private:
    // Length of a made-up key in bytes, which gives 64 hex digits in the file name.
    static constexpr int ContentDigestSize = 32;
};

MORVANE_TEST(TestPageMeasureCache)
#include "tst_page_measure_cache.moc"
