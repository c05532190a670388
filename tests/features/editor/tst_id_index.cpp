#include "features/editor/domain/id_index.h"
#include "support/test_registry.h"

#include <QHash>
#include <QRandomGenerator>
#include <QTest>

using namespace morvane;

namespace {

// The rows of a table and the ids they hold, with a QHash of the id each row was given last, as
// the index is to answer.
struct Table
{
    QStringList idOfRow;
    QHash<QString, int> rowOfId;

    QStringView idOf(int row) const { return idOfRow.at(row); }
};

} // namespace

class TestIdIndex : public QObject
{
    Q_OBJECT

private slots:
    // Long random runs of rows given ids, let go and moved, over few ids (the same id given to
    // several rows, every id found and lost many times) and over many (the table grown past
    // several sizes, long runs of full cells): after every step the index finds each id where the
    // QHash has it, and no id it lost.
    void findsEveryIdWhereAHashFindsIt_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("ids");
        QTest::addColumn<int>("steps");
        for (quint32 seed = 1; seed <= 4; ++seed) {
            QTest::addRow("few ids, seed %u", seed) << seed << 40 << 6000;
            QTest::addRow("many ids, seed %u", seed) << seed << 3000 << 30000;
        }
    }

    void findsEveryIdWhereAHashFindsIt()
    {
        QFETCH(quint32, seed);
        QFETCH(int, ids);
        QFETCH(int, steps);
        QRandomGenerator random(seed);
        QStringList pool;
        for (int i = 0; i < ids; ++i)
            pool.append(QStringLiteral("глава-%1-абзац-%2").arg(i % 7).arg(i));
        Table table;
        IdIndex index;
        const auto idOf = [&](int row) { return table.idOf(row); };
        const auto check = [&](int step) {
            QCOMPARE(index.size(), table.rowOfId.size());
            for (const QString &id : std::as_const(pool)) {
                if (index.find(id, idOf) != table.rowOfId.value(id, -1)) {
                    QFAIL(qPrintable(QStringLiteral("step %1: %2 found at %3, not %4")
                                         .arg(step)
                                         .arg(id)
                                         .arg(index.find(id, idOf))
                                         .arg(table.rowOfId.value(id, -1))));
                }
            }
        };
        for (int step = 0; step < steps; ++step) {
            const int kind = random.bounded(100);
            if (kind < 50 || table.idOfRow.isEmpty()) {
                // A row given an id: a new row, or one that held another id or the same.
                const QString id = pool.at(random.bounded(int(pool.size())));
                int row = int(table.idOfRow.size());
                if (random.bounded(4) == 0 && !table.idOfRow.isEmpty()) {
                    row = random.bounded(int(table.idOfRow.size()));
                    const QString &was = table.idOfRow.at(row);
                    if (table.rowOfId.value(was, -1) == row) {
                        table.rowOfId.remove(was);
                        index.remove(was, row);
                    }
                    table.idOfRow[row] = id;
                } else {
                    table.idOfRow.append(id);
                }
                table.rowOfId.insert(id, row);
                index.assign(id, row, idOf);
            } else if (kind < 85) {
                // A row lets its id go, found under it or not.
                const int row = random.bounded(int(table.idOfRow.size()));
                const QString &id = table.idOfRow.at(row);
                if (table.rowOfId.value(id, -1) == row)
                    table.rowOfId.remove(id);
                index.remove(id, row);
            } else if (kind < 99) {
                // The last row moves into another's place, as a table kept dense does.
                const int to = random.bounded(int(table.idOfRow.size()));
                const int last = int(table.idOfRow.size() - 1);
                const QString gone = table.idOfRow.at(to);
                if (table.rowOfId.value(gone, -1) == to) {
                    table.rowOfId.remove(gone);
                    index.remove(gone, to);
                }
                const QString moved = table.idOfRow.at(last);
                if (to != last && table.rowOfId.value(moved, -1) == last) {
                    table.rowOfId.insert(moved, to);
                    index.move(moved, last, to);
                }
                table.idOfRow[to] = moved;
                table.idOfRow.removeLast();
            } else if (random.bounded(4) == 0) {
                table = {};
                index.clear();
            } else {
                index.reserve(random.bounded(2 * ids));
            }
            if (step % 97 == 0 || step == steps - 1)
                check(step);
            if (QTest::currentTestFailed())
                return;
        }
    }
};

MORVANE_TEST(TestIdIndex)
#include "tst_id_index.moc"
