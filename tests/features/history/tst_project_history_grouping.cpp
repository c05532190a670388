/*
 * Checks how groupHistoryEntries folds a newest-first history into groups, and what a group
 * reports about its members. Small specs are turned into history entries and grouped, and the
 * result is compared as short strings of ids, as merged chapter changes or as word totals.
 * Neighbouring automatic entries at most 20 minutes apart share a group, while the other kinds
 * tested here stand alone. The tests share no state: entries are built anew at fixed times, so the
 * outcome does not depend on the system clock.
 */
#include "features/history/domain/project_history_grouping.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

namespace {

using Kind = ProjectHistoryKind;
using ChangeKind = ProjectHistoryDocumentChangeKind;

// Entry times are in microseconds, so a minute is 60,000,000; the LL suffix makes the whole
// product 64-bit.
constexpr qint64 kMinute = 60LL * 1000 * 1000;
// 10:00 of some day, in microseconds.
constexpr qint64 kTen = 1'765'620'000'000'000LL;

// Carries just what the grouping and merging rows vary. The default for changes lets a row stop
// after the time.
struct Spec
{
    QString id;
    Kind kind;
    qint64 at;
    QList<ProjectHistoryDocumentChange> changes = {};
};

// Entries newest first, as the history lists them.
QList<ProjectHistoryEntry> entries(const QList<Spec> &specs)
{
    QList<ProjectHistoryEntry> list;
    for (const Spec &spec : specs) {
        ProjectHistoryEntry::Fields fields;
        fields.id = spec.id;
        fields.kind = spec.kind;
        fields.occurredAt = UtcTime::fromMicroseconds(spec.at);
        fields.documentChanges = spec.changes;
        // The order of the specs is kept and nothing is sorted by time, so a row can place an
        // entry first even if its time is earlier than that of the next one.
        list.append(ProjectHistoryEntry(fields));
    }
    return list;
}

// "e4 e3 > e2" : the ids of each group, then its next older entry after ">".
QStringList shapeOf(const QList<ProjectHistoryGroup> &groups)
{
    QStringList shape;
    for (const ProjectHistoryGroup &group : groups) {
        QStringList ids;
        for (const ProjectHistoryEntry &entry : group.entries())
            ids.append(entry.id());
        // Two entries in one group with nothing older give "e2 e1 > -"; the dash stands for the
        // missing id.
        shape.append(ids.join(u' ') + " > " + group.nextOlderEntryId().value_or("-"));
    }
    return shape;
}

ProjectHistoryDocumentChange change(const QString &id, const QString &title, ChangeKind kind,
                                    int added, int removed)
{
    return ProjectHistoryDocumentChange(id, title, kind, added, removed);
}

} // namespace

// Qt Test runs the private slots, and a slot ending in _data supplies the rows for the slot of the
// same name without that ending. Since the class is defined in a .cpp file, its moc output has to
// be included at the end of that file.
class TestProjectHistoryGrouping : public QObject
{
    Q_OBJECT

private slots:
    void groupsAutomaticRuns_data()
    {
        QTest::addColumn<QList<Spec>>("specs");
        QTest::addColumn<QStringList>("shape");
        // The gap is measured between neighbours, not across the whole run: 55 - 34 = 21 minutes
        // splits, while 34 - 15 = 19 and 15 - 0 = 15 join, although e3 and e1 lie 34 minutes
        // apart.
        QTest::newRow("10:00, 10:15, 10:34 chain; 10:55 starts anew")
            << QList<Spec>({ { "e4", Kind::automatic, kTen + 55 * kMinute },
                             { "e3", Kind::automatic, kTen + 34 * kMinute },
                             { "e2", Kind::automatic, kTen + 15 * kMinute },
                             { "e1", Kind::automatic, kTen } })
            << QStringList({ "e4 > e3", "e3 e2 e1 > -" });
        QTest::newRow("exactly 20 minutes joins")
            << QList<Spec>({ { "e2", Kind::automatic, kTen + 20 * kMinute },
                             { "e1", Kind::automatic, kTen } })
            << QStringList({ "e2 e1 > -" });
        // Together with the row above this pins the limit exactly: 1,200,000,000 microseconds join
        // and 1,200,000,001 do not, so a gap rounded to whole minutes would fail here.
        QTest::newRow("20 minutes and one microsecond does not")
            << QList<Spec>({ { "e2", Kind::automatic, kTen + 20 * kMinute + 1 },
                             { "e1", Kind::automatic, kTen } })
            << QStringList({ "e2 > e1", "e1 > -" });
        // e4 and e2 are just 2 minutes apart, yet they do not join across e3. The next older entry
        // is the neighbour in the list, whatever its kind.
        QTest::newRow("a fixation stands alone and splits the run")
            << QList<Spec>({ { "e4", Kind::automatic, kTen + 3 * kMinute },
                             { "e3", Kind::fixation, kTen + 2 * kMinute },
                             { "e2", Kind::automatic, kTen + kMinute },
                             { "e1", Kind::automatic, kTen } })
            << QStringList({ "e4 > e3", "e3 > e2", "e2 e1 > -" });
        // The gaps are one minute, which would join automatic entries, so here it is the kind that
        // separates them.
        QTest::newRow("versions and structure entries stand alone")
            << QList<Spec>({ { "e3", Kind::version, kTen + 2 * kMinute },
                             { "e2", Kind::structure, kTen + kMinute },
                             { "e1", Kind::projectCreated, kTen } })
            << QStringList({ "e3 > e2", "e2 > e1", "e1 > -" });
        QTest::newRow("an automatic entry does not join a fixation after it")
            << QList<Spec>({ { "e2", Kind::automatic, kTen + kMinute },
                             { "e1", Kind::fixation, kTen } })
            << QStringList({ "e2 > e1", "e1 > -" });
        // e2 is listed as the newer entry although its time is 9:55; the difference of -5 minutes
        // counts as 5, which is within the limit.
        QTest::newRow("a clock set back still chains by the absolute gap")
            << QList<Spec>({ { "e2", Kind::automatic, kTen - 5 * kMinute },
                             { "e1", Kind::automatic, kTen } })
            << QStringList({ "e2 e1 > -" });
        // An empty history yields no groups at all, not one empty group.
        QTest::newRow("no entries") << QList<Spec>() << QStringList();
    }
    void groupsAutomaticRuns()
    {
        QFETCH(QList<Spec>, specs);
        QFETCH(QStringList, shape);
        const QList<ProjectHistoryGroup> groups = groupHistoryEntries(entries(specs));
        QCOMPARE(shapeOf(groups), shape);
        for (const ProjectHistoryGroup &group : groups)
            QCOMPARE(group.latest(), group.entries().constFirst());
    }

    void mergesChapterChanges_data()
    {
        QTest::addColumn<QList<Spec>>("specs");
        QTest::addColumn<QList<ProjectHistoryDocumentChange>>("merged");
        // The sums are 5 + 3 + 10 = 18 added and 1 + 2 + 0 = 3 removed. The kind does not follow
        // the newest change here, because the chapter did not exist before the group.
        QTest::newRow("added, then edited, stays added with the newest title and summed counts")
            << QList<Spec>({ { "e3", Kind::automatic, kTen + 2 * kMinute,
                               { change("c", "Финал", ChangeKind::modified, 5, 1) } },
                             { "e2", Kind::automatic, kTen + kMinute,
                               { change("c", "Черновик", ChangeKind::modified, 3, 2) } },
                             { "e1", Kind::automatic, kTen,
                               { change("c", "Новая", ChangeKind::added, 10, 0) } } })
            << QList<ProjectHistoryDocumentChange>(
                   { change("c", "Финал", ChangeKind::added, 18, 3) });
        // Opposite counts do not cancel out: 4 words added and later 4 removed stay 4 and 4. The
        // kind is that of the newer change.
        QTest::newRow("added, then removed, is removed")
            << QList<Spec>({ { "e2", Kind::automatic, kTen + kMinute,
                               { change("c", "Глава", ChangeKind::removed, 0, 4) } },
                             { "e1", Kind::automatic, kTen,
                               { change("c", "Глава", ChangeKind::added, 4, 0) } } })
            << QList<ProjectHistoryDocumentChange>(
                   { change("c", "Глава", ChangeKind::removed, 4, 4) });
        QTest::newRow("removed, then added, is added")
            << QList<Spec>({ { "e2", Kind::automatic, kTen + kMinute,
                               { change("c", "Глава", ChangeKind::added, 6, 0) } },
                             { "e1", Kind::automatic, kTen,
                               { change("c", "Глава", ChangeKind::removed, 0, 6) } } })
            << QList<ProjectHistoryDocumentChange>(
                   { change("c", "Глава", ChangeKind::added, 6, 6) });
        // The changes arrive as b, a, z, so the expected order cannot come from arrival or from
        // the ids. By code unit "Z" (U+005A) precedes "А" (U+0410), which precedes "Я" (U+042F).
        QTest::newRow("chapters sorted by title in code order")
            << QList<Spec>({ { "e2", Kind::automatic, kTen + kMinute,
                               { change("b", "Яблоко", ChangeKind::modified, 1, 0),
                                 change("a", "Арбуз", ChangeKind::modified, 1, 0) } },
                             { "e1", Kind::automatic, kTen,
                               { change("z", "Zebra", ChangeKind::modified, 1, 0) } } })
            << QList<ProjectHistoryDocumentChange>(
                   { change("z", "Zebra", ChangeKind::modified, 1, 0),
                     change("a", "Арбуз", ChangeKind::modified, 1, 0),
                     change("b", "Яблоко", ChangeKind::modified, 1, 0) });
    }
    void mergesChapterChanges()
    {
        QFETCH(QList<Spec>, specs);
        QFETCH(QList<ProjectHistoryDocumentChange>, merged);
        const QList<ProjectHistoryGroup> groups = groupHistoryEntries(entries(specs));
        // A failed QCOMPARE returns from the slot, so constFirst() below is not reached with an
        // empty list.
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.constFirst().documentChanges(), merged);
    }

    // A row of snapshots taken one after another counts the words of them all, as the sheet of
    // its changes (which spans them all) does: not only those of its newest member.
    void aRowCountsTheWordsOfAllItsSnapshots()
    {
        QList<ProjectHistoryEntry> list = entries({ { "e3", Kind::automatic, kTen + 2 * kMinute },
            { "e2", Kind::automatic, kTen + kMinute }, { "e1", Kind::fixation, kTen } });
        // Pairs of added and removed words, matched to the entries by index: e3 gets 5 and 1, e2
        // gets 120 and 7, e1 gets 40 and 0. A longer entry list needs more pairs, or the loop
        // reads past the array.
        const int words[][2] = { { 5, 1 }, { 120, 7 }, { 40, 0 } };
        for (qsizetype i = 0; i < list.size(); ++i) {
            // Spec has no word counts, so the fields are copied out, completed and used to build a
            // replacement entry.
            ProjectHistoryEntry::Fields fields = list.at(i).fields();
            fields.wordsAdded = words[i][0];
            fields.wordsRemoved = words[i][1];
            list[i] = ProjectHistoryEntry(fields);
        }
        const QList<ProjectHistoryGroup> groups = groupHistoryEntries(list);
        QCOMPARE(shapeOf(groups), QStringList({ "e3 e2 > e1", "e1 > -" }));
        // The row takes its id from the newest member but its figures from both: 5 + 120 = 125
        // added and 1 + 7 = 8 removed. The 40 words of e1 stay out, because a fixation forms its
        // own group.
        const ProjectHistoryEntry row = groups.constFirst().row();
        QCOMPARE(row.id(), QStringLiteral("e3"));
        QCOMPARE(row.wordsAdded(), 125);
        QCOMPARE(row.wordsRemoved(), 8);
        QCOMPARE(groups.constLast().row().wordsAdded(), 40);
    }
};

MORVANE_TEST(TestProjectHistoryGrouping)

#include "tst_project_history_grouping.moc"
