/*
 * Checks that a navigation list model given a new state reports just the rows that differ. A
 * helper builds states from chapter ids, an open chapter and a page count, and the tests feed
 * these to the model through setState, then compare row keys, persistent indexes and the signals
 * sent. Signal watchers are attached after the first state is set, so filling the empty model is
 * not counted. The tests cover structural changes, repainting after title and selection changes,
 * and an open chapter that cannot be read.
 */
#include "features/workspace/presentation/navigation_list_model.h"
#include "support/test_registry.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace morvane;

namespace {

// A book of the given chapters (ids, titled after themselves), each of 2 pages, with `open`
// showing `pages` pages and "Новая страница" when `creates`.
NavigationListState bookState(
    const QStringList &chapters, std::optional<QString> open, int pages, bool creates = true)
{
    // The list keeps the order of `chapters`, so outline entries can be addressed by position:
    // with c1 to c4, entries[3] is c4. The count of 2 goes in for each chapter, the open one too,
    // while `pages` is passed separately and may differ from it.
    QList<NavigationChapter> list;
    QHash<QString, int> counts;
    for (const QString &id : chapters) {
        list.append({ id, QStringLiteral("Глава ") + id });
        counts.insert(id, 2);
    }
    NavigationListState state;
    state.outline = navigationOutline(list, open, counts, pages, {});
    // With no chapter open the page count must be 0, whatever `pages` says.
    state.openPageCount = state.outline.openChapterId ? pages : 0;
    state.selectedPage = 1;
    state.capabilities.createPage = creates;
    state.capabilities.renameChapters = true;
    return state;
}

// Row keys from top to bottom, so comparing two lists checks both which rows exist and their
// order.
QStringList keysOf(const NavigationListModel &model)
{
    QStringList keys;
    for (int row = 0; row < model.rowCount(); ++row)
        keys.append(model.keyOf(row));
    return keys;
}

} // namespace

class TestNavigationListModel : public QObject
{
    Q_OBJECT

private slots:
    // Whatever changes, the model ends as a fresh one would be, every notice it sent on the way is
    // consistent, a chapter that stays keeps its row (what points at it still points at it), and
    // only rows that came or went are reported so; a chapter moved is moved, not made again.
    void newStatesAreAnnouncedNarrowly_data()
    {
        QTest::addColumn<QStringList>("chaptersBefore");
        QTest::addColumn<QString>("openBefore");
        QTest::addColumn<int>("pagesBefore");
        QTest::addColumn<QStringList>("chaptersAfter");
        QTest::addColumn<QString>("openAfter");
        QTest::addColumn<int>("pagesAfter");
        QTest::addColumn<bool>("createsAfter");
        QTest::addColumn<int>("rowsRemoved");
        QTest::addColumn<int>("rowsInserted");

        const QStringList four { "c1", "c2", "c3", "c4" };
        QTest::newRow("nothing changed")
            << four << "c2" << 3 << four << "c2" << 3 << true << 0 << 0;
        // An open chapter adds its pages plus one creation row. Closing c1 removes 3 + 1 = 4 rows
        // and opening c3 inserts 2 + 1 = 3, while the chapter rows stay.
        QTest::newRow("another chapter opens")
            << four << "c1" << 3 << four << "c3" << 2 << true << 4 << 3;
        QTest::newRow("a page more") << four << "c2" << 3 << four << "c2" << 4 << true << 0 << 1;
        QTest::newRow("pages fewer") << four << "c2" << 5 << four << "c2" << 2 << true << 3 << 0;
        QTest::newRow("no page creation any more")
            << four << "c2" << 2 << four << "c2" << 2 << false << 1 << 0;
        QTest::newRow("a chapter added before the open one")
            << four << "c3" << 2 << QStringList { "c1", "c9", "c2", "c3", "c4" } << "c3" << 2
            << true << 0 << 1;
        // Four rows go: c2 itself, its 2 pages and the creation row. Opening c1 then brings 2 + 1
        // = 3.
        QTest::newRow("the open chapter deleted")
            << four << "c2" << 2 << QStringList { "c1", "c3", "c4" } << "c1" << 2 << true << 4 << 3;
        QTest::newRow("the last chapter moved to the top")
            << four << "c1" << 2 << QStringList { "c4", "c1", "c2", "c3" } << "c1" << 2 << true << 0
            << 0;
        // The open chapter has 2 pages and a creation row below the same rules: a move may not
        // show up as any of these being removed or inserted.
        QTest::newRow("the open chapter moved down")
            << four << "c1" << 2 << QStringList { "c2", "c3", "c1", "c4" } << "c1" << 2 << true << 0
            << 0;
        QTest::newRow("two chapters swapped")
            << four << "c4" << 2 << QStringList { "c2", "c1", "c3", "c4" } << "c4" << 2 << true << 0
            << 0;
        QTest::newRow("no open chapter any more")
            << four << "c1" << 3 << four << QString() << 0 << true << 4 << 0;
        QTest::newRow("a chapter opens")
            << four << QString() << 0 << four << "c4" << 2 << true << 0 << 3;
    }
    // Takes one model from the first state to the second, then compares it with a model that only
    // ever saw the second.
    void newStatesAreAnnouncedNarrowly()
    {
        QFETCH(QStringList, chaptersBefore);
        QFETCH(QString, openBefore);
        QFETCH(int, pagesBefore);
        QFETCH(QStringList, chaptersAfter);
        QFETCH(QString, openAfter);
        QFETCH(int, pagesAfter);
        QFETCH(bool, createsAfter);
        QFETCH(int, rowsRemoved);
        QFETCH(int, rowsInserted);
        // An empty id in the table stands for no open chapter.
        const auto open = [](const QString &id) {
            return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
        };

        // The tester listens from before the first state, so an inconsistent notice in either
        // update fails the test.
        NavigationListModel model;
        QAbstractItemModelTester tester(
            &model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setState(bookState(chaptersBefore, open(openBefore), pagesBefore));
        // Persistent indexes must be taken before the second state. Qt carries them along when
        // rows move, but a removed row invalidates its index, so they tell a move from a removal
        // followed by an insertion.
        QHash<QString, QPersistentModelIndex> chapterRows;
        for (const QString &id : chaptersBefore)
            chapterRows.insert(id, QPersistentModelIndex(model.index(model.rowOfChapter(id))));
        int removed = 0;
        int inserted = 0;
        // Ranges include both ends, hence the + 1: first 2 and last 4 are three rows. Adding up
        // across signals lets the model report the rows in one batch or several.
        connect(&model, &QAbstractItemModel::rowsRemoved, this,
            [&](const QModelIndex &, int first, int last) { removed += last - first + 1; });
        connect(&model, &QAbstractItemModel::rowsInserted, this,
            [&](const QModelIndex &, int first, int last) { inserted += last - first + 1; });
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

        const NavigationListState after
            = bookState(chaptersAfter, open(openAfter), pagesAfter, createsAfter);
        model.setState(after);

        NavigationListModel fresh;
        fresh.setState(after);
        QCOMPARE(keysOf(model), keysOf(fresh));
        for (const QString &id : chaptersAfter) {
            const QPersistentModelIndex &row = chapterRows.value(id);
            // A newly added chapter, such as c9, has no earlier index to follow, so value() gave
            // an invalid one.
            if (!chaptersBefore.contains(id))
                continue;
            QVERIFY2(row.isValid(), qPrintable(id));
            QCOMPARE(row.data(NavigationListModel::KeyRole).toString(),
                QStringLiteral("chapter-tile-") + id);
            QCOMPARE(row.data().toString(), QStringLiteral("Глава ") + id);
        }
        QCOMPARE(removed, rowsRemoved);
        QCOMPARE(inserted, rowsInserted);
        // A reset would also end with the right keys, but it would drop selections and persistent
        // indexes, so it is ruled out separately.
        QCOMPARE(resets.size(), 0);
    }

    // After every layout the workspace hands the same inputs again, or with one title changed:
    // only what changed is repainted.
    void changedRowsAloneAreRepainted()
    {
        const QStringList four { "c1", "c2", "c3", "c4" };
        NavigationListModel model;
        model.setState(bookState(four, QStringLiteral("c2"), 3));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // An equal state built afresh must be recognised by its content and send no dataChanged.
        model.setState(bookState(four, QStringLiteral("c2"), 3));
        QCOMPARE(changed.size(), 0);

        NavigationListState renamed = bookState(four, QStringLiteral("c2"), 3);
        renamed.outline.entries[3].title = QStringLiteral("Эпилог");
        model.setState(renamed);
        // One signal whose first and last row are both c4's: neighbouring rows are not swept into
        // the range.
        QCOMPARE(changed.size(), 1);
        const int row = model.rowOfChapter(QStringLiteral("c4"));
        QCOMPARE(changed[0][0].toModelIndex().row(), row);
        QCOMPARE(changed[0][1].toModelIndex().row(), row);

        // Clearing makes changed[0] and changed[1] below refer to the selection change alone.
        changed.clear();
        // Pages are selected from 1 but looked up by rowOfPage from 0. Going from page 1 to 3
        // repaints rowOfPage(0) first, then rowOfPage(2), and not the page between.
        model.setSelectedPage(3);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed[0][0].toModelIndex().row(), model.rowOfPage(0));
        QCOMPARE(changed[1][0].toModelIndex().row(), model.rowOfPage(2));
    }

    // A chapter that cannot be read keeps its row, says so to a screen reader, and, shown in the
    // open chapter's place, lists no pages and offers none to make: they would be the open
    // chapter's.
    void anUnreadableChapterHasItsRowAndNoPages()
    {
        // The state still holds 3 open pages and allows page creation, so the unreadable mark
        // alone must suppress those rows.
        NavigationListState state = bookState({ "c1", "c2", "c3" }, QStringLiteral("c2"), 3);
        state.outline.entries[1].unreadable = true;
        NavigationListModel model;
        model.setState(state);
        QCOMPARE(keysOf(model),
            (QStringList { "chapter-tile-c1", "chapter-tile-c2", "chapter-tile-c3" }));
        QCOMPARE(model.data(model.index(1), Qt::AccessibleTextRole).toString(),
            QStringLiteral("Глава 2: Глава c2, не удалось прочитать"));
        QVERIFY(!model.hasPageStrip());

        // Clearing the mark on the same model must bring the rows back: 3 chapters, 3 pages and 1
        // creation row make 7.
        state.outline.entries[1].unreadable = false;
        model.setState(state);
        QCOMPARE(keysOf(model).size(), 3 + 3 + 1);
        QVERIFY(model.hasPageStrip());
    }
};

MORVANE_TEST(TestNavigationListModel)
#include "tst_navigation_list_model.moc"
