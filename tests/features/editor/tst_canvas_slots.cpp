/*
 * Checks the canvas on which the open chapter's pages stand between those of its neighbours, and
 * the scrollbar arithmetic beside it. The cases hand CanvasSlots the neighbours by address, null
 * where a side has none, with the open chapter's page count, a slot height, a first page number
 * and a title. Slot indexes run from 0 through the earlier chapters, the open one and the later
 * ones; page numbers, separators, chapter ids and scroll offsets are all read from that one order.
 * Qt Test runs a _data function first and repeats its case for each row.
 */
#include "editor_fixtures.h"
#include "features/editor/domain/canvas_slots.h"
#include "features/editor/domain/scrollbar_geometry.h"
#include "support/test_registry.h"

#include <QRandomGenerator>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

// Page i holds one paragraph with the id of the chapter plus i, so "a" with 2 pages has "a0" and
// "a1". blankPages and counted keep their defaults here; a case that depends on them sets them
// itself.
BookCanvasChapter chapterOfPages(const QString &id, int pages)
{
    BookCanvasChapter chapter { id, QStringLiteral("Глава ") + id, {} };
    for (int i = 0; i < pages; ++i)
        chapter.pages.append({ paragraph(id + QString::number(i), QStringLiteral("Текст")) });
    return chapter;
}

} // namespace

class TestCanvasSlots : public QObject
{
    Q_OBJECT

private slots:
    void visibleSlotFromTheScrollOffset_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<int>("slot");
        // visibleSlotAt counts from 1, unlike the slot indexes of the other cases. The 48 px above
        // the first slot already belong to it.
        QTest::newRow("top of the canvas") << 0.0 << 1;
        QTest::newRow("first slot's top") << 48.0 << 1;
        // The second slot begins at 48 + 1150.5 = 1198.5, a boundary that belongs to the slot
        // below it. The next row stops 0.1 px short, which would be lost if the height were
        // rounded to whole pixels.
        QTest::newRow("second slot's top") << 48 + 1150.5 << 2;
        QTest::newRow("just before it") << 48 + 1150.4 << 1;
        // The result is held to the last slot however large the offset is.
        QTest::newRow("far beyond the end") << 1e9 << 5;
    }
    void visibleSlotFromTheScrollOffset()
    {
        QFETCH(double, offset);
        QFETCH(int, slot);
        const CanvasSlots canvas(nullptr, 5, nullptr, 1150.5, 1, QString());
        QCOMPARE(canvas.visibleSlotAt(offset), slot);
    }

    void neighbouringChaptersTakeTheirSlots()
    {
        const QList<BookCanvasChapter> before { chapterOfPages("a", 2), chapterOfPages("b", 0),
            chapterOfPages("c", 4) };
        const QList<BookCanvasChapter> after { chapterOfPages("d", 1) };
        // Slots 0-1 are "a", 2 is "b", 3-6 are "c", 7-9 the open chapter and 10 is "d". The first
        // page number 37 must have no effect while there are chapters before.
        const CanvasSlots canvas(&before, 3, &after, 1000, 37, QStringLiteral("Открытая"));
        QCOMPARE(canvas.slotsBefore(), 7);
        QCOMPARE(canvas.totalSlots(), 11);
        // The open chapter's first page, numbered by its place on the whole canvas.
        QVERIFY(canvas.slotAt(7).isOpenChapter());
        QCOMPARE(canvas.slotAt(7).pageIndex, 0);
        QCOMPARE(canvas.pageNumberOf(7), std::optional(8));
        // A chapter without pages still has its one slot.
        QCOMPARE(canvas.slotAt(2).chapter->chapterId, QStringLiteral("b"));
        QCOMPARE(canvas.slotAt(6).chapter->chapterId, QStringLiteral("c"));
        QCOMPARE(canvas.slotAt(6).pageIndex, 3);
        QCOMPARE(canvas.slotAt(10).chapter->chapterId, QStringLiteral("d"));
        QCOMPARE(*canvas.chapterIdOfSlot(1), QStringLiteral("a"));
        // No id means the open chapter, so a caller has to test the result before reading it.
        QVERIFY(!canvas.chapterIdOfSlot(8));
        // Past the end the two lookups part: the id is that of the last chapter on the canvas,
        // while slotAt falls back to the open chapter.
        QCOMPARE(*canvas.chapterIdOfSlot(99), QStringLiteral("d"));
        // Beyond the end: the open chapter's last page.
        QVERIFY(canvas.slotAt(40).isOpenChapter());
        QCOMPARE(canvas.slotAt(40).pageIndex, 2);

        // Every chapter boundary names the chapter that begins below it.
        QStringList separators;
        // Starting at -1 proves that no separator stands above the first chapter, and the last
        // slot, 10, has none below it either.
        for (int i = -1; i < canvas.totalSlots(); ++i) {
            if (auto title = canvas.separatorBelow(i))
                separators.append(QString::number(i) + u':' + *title);
        }
        QCOMPARE(separators.join(u' '),
            QStringLiteral("1:Глава b 2:Глава c 6:Открытая 9:Глава d"));
    }

    // A chapter counted by estimate (the book shown before all of it was measured) holds its place
    // with its blank pages, numbered as far as they are known: its own pages follow the counted
    // chapters before it, the pages after it are not known until it is counted.
    void noPageNumberPastAnEstimatedChapter_data()
    {
        QTest::addColumn<QString>("estimated");
        QTest::addColumn<int>("firstUnknown");
        QTest::newRow("every chapter counted") << QString() << 12;
        // The estimated chapter's own pages keep their numbers, since they follow counted ones:
        // "a" fills slots 0 and 1, so the first unknown is slot 2.
        QTest::newRow("the first chapter") << QStringLiteral("a") << 2;
        QTest::newRow("a blank one before the open chapter") << QStringLiteral("c") << 7;
        // "d" ends the canvas, so 12, the number of slots, means that no slot loses its number.
        QTest::newRow("the last chapter") << QStringLiteral("d") << 12;
        QTest::newRow("two: the first one rules") << QStringLiteral("cd") << 7;
    }
    void noPageNumberPastAnEstimatedChapter()
    {
        QFETCH(QString, estimated);
        QFETCH(int, firstUnknown);
        QList<BookCanvasChapter> before { chapterOfPages("a", 2), chapterOfPages("b", 1),
            BookCanvasChapter { "c", QStringLiteral("Глава c"), {} } };
        // Four blank pages after the 2 of "a" and the 1 of "b" put the open chapter at slot 7. Its
        // 3 pages and the 2 blank ones of "d" make 12.
        before[2].blankPages = 4;
        QList<BookCanvasChapter> after { BookCanvasChapter { "d", QStringLiteral("Глава d"), {} } };
        after[0].blankPages = 2;
        // Chapter ids are single letters, so a row such as "cd" marks both chapters by a plain
        // substring test.
        for (QList<BookCanvasChapter> *chapters : { &before, &after }) {
            for (BookCanvasChapter &chapter : *chapters)
                chapter.counted = !estimated.contains(chapter.chapterId);
        }
        const CanvasSlots canvas(&before, 3, &after, 1000, 1, QStringLiteral("Открытая"));
        QCOMPARE(canvas.slotsBefore(), 7);
        QCOMPARE(canvas.totalSlots(), 12);
        QVERIFY(canvas.slotAt(6).chapter->pages.isEmpty());
        for (int slot = 0; slot < canvas.totalSlots(); ++slot) {
            const std::optional<int> expected
                = slot < firstUnknown ? std::optional(slot + 1) : std::nullopt;
            QCOMPARE(canvas.pageNumberOf(slot), expected);
        }
    }

    // A chapter not decoded yet holds its place with a count of blank pages, not as many empty
    // pages made: the canvas over the counts is the canvas over the pages, slot for slot.
    void blankPagesByCountAreTheBlankPagesMade()
    {
        // A fixed seed repeats the same draws on each run, so a failing round can be reproduced.
        QRandomGenerator random(107);
        for (int round = 0; round < 300; ++round) {
            QList<BookCanvasChapter> made[2];
            QList<BookCanvasChapter> counted[2];
            for (int side = 0; side < 2; ++side) {
                const int chapters = random.bounded(6);
                for (int c = 0; c < chapters; ++c) {
                    const QString id = QStringLiteral("s%1c%2").arg(side).arg(c);
                    const int pages = random.bounded(5);
                    const bool decoded = random.bounded(2) == 0;
                    BookCanvasChapter whole = decoded
                        ? chapterOfPages(id, pages)
                        : BookCanvasChapter { id, QStringLiteral("Глава ") + id, {} };
                    whole.counted = random.bounded(4) != 0;
                    // Copied after counted is set and before the pages are made, so the two
                    // chapters differ in nothing but how the blank pages are held. A decoded
                    // chapter stays identical on both sides.
                    BookCanvasChapter byCount = whole;
                    if (!decoded) {
                        whole.pages.resize(pages);
                        byCount.blankPages = pages;
                    }
                    made[side].append(whole);
                    counted[side].append(byCount);
                }
            }
            const int openPages = 1 + random.bounded(4);
            const CanvasSlots whole(&made[0], openPages, &made[1], 1000, 1, QStringLiteral("О"));
            const CanvasSlots fast(
                &counted[0], openPages, &counted[1], 1000, 1, QStringLiteral("О"));
            QCOMPARE(fast.slotsBefore(), whole.slotsBefore());
            QCOMPARE(fast.totalSlots(), whole.totalSlots());
            // One step past each end is included, so that out-of-range slots must agree too.
            for (int slot = -1; slot <= whole.totalSlots(); ++slot) {
                const CanvasSlots::Slot a = whole.slotAt(slot);
                const CanvasSlots::Slot b = fast.slotAt(slot);
                QCOMPARE(b.pageIndex, a.pageIndex);
                QCOMPARE(b.isOpenChapter(), a.isOpenChapter());
                // The open chapter's slots are told apart first, because chapter is read for a
                // neighbour's slot alone.
                if (!a.isOpenChapter())
                    QCOMPARE(b.chapter->chapterId, a.chapter->chapterId);
                QCOMPARE(fast.pageNumberOf(slot), whole.pageNumberOf(slot));
                QCOMPARE(fast.separatorBelow(slot), whole.separatorBelow(slot));
                QCOMPARE(fast.chapterIdOfSlot(slot), whole.chapterIdOfSlot(slot));
            }
        }
    }

    void pageNumbersWithoutNeighbours()
    {
        // With no neighbours the first page number does count: slot 2 is page 37 + 2 = 39.
        const CanvasSlots canvas(nullptr, 4, nullptr, 1000, 37, QString());
        QCOMPARE(canvas.pageNumberOf(2), std::optional(39));
        QVERIFY(!canvas.separatorBelow(0));
        QVERIFY(!canvas.separatorBelow(-1));
    }

    void restingSlotUsesTheReadingLine()
    {
        const QList<BookCanvasChapter> before { chapterOfPages("a", 2) };
        const CanvasSlots canvas(&before, 3, nullptr, 1000, 1, QString());
        // 35 % of an 800 px viewport is 280 px below the top.
        QCOMPARE(canvas.restingSlotAt(48 + 2000 - 281, 800), 1);
        QCOMPARE(*canvas.chapterIdOfSlot(canvas.restingSlotAt(48 + 2000 - 281, 800)), QStringLiteral("a"));
        QCOMPARE(canvas.restingSlotAt(48 + 2000 - 280, 800), 2);
        QVERIFY(!canvas.chapterIdOfSlot(canvas.restingSlotAt(48 + 2000 - 280, 800)));
        // Offsets outside the canvas are held to its first and last slot, 0 and 4.
        QCOMPARE(canvas.restingSlotAt(-500, 800), 0);
        QCOMPARE(canvas.restingSlotAt(1e9, 800), 4);
        QCOMPARE(canvas.offsetOfSlot(2), 2048.0);
        QCOMPARE(canvas.contentHeight(), 48 + 5 * 1000 + 116.0);
        // slotAtY does not clamp: the 48 px above the slots and everything from 5048 down give -1.
        QCOMPARE(canvas.slotAtY(47), -1);
        QCOMPARE(canvas.slotAtY(48), 0);
        QCOMPARE(canvas.slotAtY(48 + 5000), -1);
    }

    void scrollbarThumb()
    {
        // The thumb takes the visible share of the content, 600 / (5400 + 600) of a 600 px track,
        // which is 60 px and leaves 540 to travel. One thumb pixel is therefore 10 px of
        // scrolling.
        const ScrollbarGeometry bar(600, 5400, 600);
        QCOMPARE(bar.thumbHeight(), 60.0);
        QCOMPARE(bar.travel(), 540.0);
        QCOMPARE(bar.thumbTop(2700), 270.0);
        // A tap centres the thumb on the finger: 300 - 30 = 270 px of travel, or 2700. Taps at the
        // track's ends would put it 30 px outside and are clamped.
        QCOMPARE(bar.offsetForTap(300), 2700.0);
        QCOMPARE(bar.offsetForTap(0), 0.0);
        QCOMPARE(bar.offsetForTap(600), 5400.0);
        // A drag adds to the offset it began with: 54 px of finger movement is 540 more than 2700.
        // Dragging far above the track stops at 0.
        QCOMPARE(bar.offsetForDrag(2700, 100, 154), 3240.0);
        QCOMPARE(bar.offsetForDrag(2700, 100, -900), 0.0);

        // A very long chapter keeps the thumb graspable.
        QCOMPARE(ScrollbarGeometry(600, 5e6, 600).thumbHeight(), 42.0);
        // Nothing to scroll: the thumb fills the track and taps move nothing.
        const ScrollbarGeometry still(600, 0, 600);
        QVERIFY(!still.scrolls());
        QCOMPARE(still.thumbHeight(), 600.0);
        QCOMPARE(still.thumbTop(0), 0.0);
        // -1 is the answer for "no move", distinct from 0, which is a real offset.
        QCOMPARE(still.offsetForTap(300), -1.0);
        // A track shorter than the minimum thumb does not fail.
        const ScrollbarGeometry tiny(30, 5000, 30);
        QCOMPARE(tiny.thumbHeight(), 30.0);
        // There are 5000 px to scroll, but the thumb fills the track and has no travel, so a tap
        // cannot be turned into an offset.
        QCOMPARE(tiny.offsetForTap(10), -1.0);
        QCOMPARE(ScrollbarGeometry(0, 0, 0).thumbHeight(), 0.0);
    }
};

MORVANE_TEST(TestCanvasSlots)
#include "tst_canvas_slots.moc"
