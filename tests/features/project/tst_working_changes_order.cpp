/*
 * Checks the order in which working changes are listed: chapters follow the book's order, and
 * whatever that order does not name comes after them, sorted by id. Each data row gives ids as
 * plain strings, which are turned into changes, sorted, and turned back into strings for
 * comparison.
 */
#include "features/project/domain/working_changes_order.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

namespace {

// "id" is a chapter change, "-" a change that is not a chapter.
WorkingChange change(const QString &id)
{
    // The dash yields a change without a document id, which is what sets it apart from a chapter.
    return WorkingChange(WorkingChangeKind::modified, id == u"-" ? QStringLiteral("meta") : id,
                         id == u"-" ? std::nullopt : std::optional(id));
}

// Turns a missing document id back into a dash, so results read like the input.
QStringList idsOf(const QList<WorkingChange> &changes)
{
    QStringList ids;
    for (const WorkingChange &c : changes)
        ids.append(c.documentId().value_or(QStringLiteral("-")));
    return ids;
}

} // namespace

class TestWorkingChangesOrder : public QObject
{
    Q_OBJECT

private slots:
    void sorts_data()
    {
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QStringList>("sorted");

        QTest::newRow("book order, not id order")
            << QStringList{"c3", "c1", "c2"} << QStringList{"c1", "c2", "c3"}
            << QStringList{"c3", "c1", "c2"};
        QTest::newRow("chapters outside the order go last, by id")
            << QStringList{"c2"} << QStringList{"zz", "c2", "aa"}
            << QStringList{"c2", "aa", "zz"};
        QTest::newRow("a change that is not a chapter goes last")
            << QStringList{"c1", "c2"} << QStringList{"-", "c2", "c1"}
            << QStringList{"c1", "c2", "-"};
        // The missing id counts as an empty string, which sorts before "b".
        QTest::newRow("non-chapter sorts before unknown ids by its empty id")
            << QStringList{"c1"} << QStringList{"b", "-", "c1"} << QStringList{"c1", "-", "b"};
        // c2 stands at places 0 and 2, c1 at 1. Were the last place to count, c1 would come first.
        QTest::newRow("an id listed twice keeps its first place")
            << QStringList{"c2", "c1", "c2"} << QStringList{"c1", "c2"}
            << QStringList{"c2", "c1"};
        QTest::newRow("empty order") << QStringList{} << QStringList{"b", "a"}
                                     << QStringList{"a", "b"};
    }

    void sorts()
    {
        QFETCH(QStringList, order);
        QFETCH(QStringList, changes);
        QFETCH(QStringList, sorted);
        QList<WorkingChange> list;
        for (const QString &id : changes)
            list.append(change(id));
        QCOMPARE(idsOf(sortedWorkingChanges(list, order)), sorted);
    }
};

MORVANE_TEST(TestWorkingChangesOrder)
#include "tst_working_changes_order.moc"
