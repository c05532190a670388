/*
 * Checks which surviving blocks of a chapter carry marks for what was added, edited or removed
 * since the fixation, and what kind of change each chapter shows. The helper change() builds a
 * WorkingChange from short id lists, blockMarks turns it into marks by block id, and described()
 * flattens those into strings to compare with the table. Separate tests cover a mark's stored JSON
 * and the kinds given by documentKinds.
 */
#include "features/workspace/domain/block_marks.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

namespace {

using Described = QMap<QString, QString>;

// A modified chapter "ch" whose blocks were `order` at the fixation; `removed` are gone now,
// `changed` differ and `added` are new. Every block's text at the fixation is its id in capitals.
WorkingChange change(const QStringList &order, const QStringList &removed,
                     const QStringList &changed = {}, const QStringList &added = {})
{
    // Removed and edited blocks get an old text and JSON. Added ones get neither, as they were not
    // there at the fixation, and for the same reason the rows leave them out of the order.
    Described texts;
    Described json;
    for (const QString &id : removed + changed) {
        texts.insert(id, id.toUpper());
        json.insert(id, QStringLiteral("{\"id\":\"%1\"}").arg(id));
    }
    return WorkingChange(WorkingChangeKind::modified, "Глава", QString("ch"),
                         QSet<QString>(added.begin(), added.end()),
                         QSet<QString>(changed.begin(), changed.end()), texts, json, order);
}

QString describe(const BlockChangeMark &mark)
{
    // Indexed by the enum's value, so the names must stay in the order of WorkingChangeKind's
    // enumerators.
    static const char *kinds[] = {"added", "modified", "deleted"};
    QStringList after;
    for (const RemovedBlockText &gone : mark.removedAfter())
        after.append(gone.id + "=" + gone.text);
    QStringList before;
    for (const RemovedBlockText &gone : mark.removedBefore())
        before.append(gone.id + "=" + gone.text);
    return QStringLiteral("%1 %2 after[%3] before[%4]")
        .arg(kinds[int(mark.kind())], mark.beforeText().value_or("-"), after.join(','),
             before.join(','));
}

Described described(const QHash<QString, BlockChangeMark> &marks)
{
    // Collected into a sorted map of plain strings, so the hash's own order plays no part in the
    // comparison.
    Described result;
    for (auto it = marks.begin(); it != marks.end(); ++it)
        result.insert(it.key(), describe(it.value()));
    return result;
}

} // namespace

// Lets the type be a column of test data; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(WorkingChange)

class TestBlockMarks : public QObject
{
    Q_OBJECT

private slots:
    void marks_data()
    {
        QTest::addColumn<WorkingChange>("change");
        QTest::addColumn<Described>("expected");
        // A run of removed blocks hangs on the nearest survivor before it, in chapter order. The
        // paragraph p was not edited itself, so its mark is of the deleted kind and has no old
        // text.
        QTest::newRow("three removed in a row after an unchanged paragraph")
            << change({"p", "a", "b", "c", "q"}, {"a", "b", "c"})
            << Described{{"p", "deleted - after[a=A,b=B,c=C] before[]"}};
        // Nothing survives ahead of these two, so they go to the first survivor after them, as
        // removedBefore, and p keeps its modified kind.
        QTest::newRow("label and heading removed before an edited first survivor")
            << change({"label", "title", "p", "q"}, {"label", "title"}, {"p"})
            << Described{
                   {"p", "modified P after[] before[label=LABEL,title=TITLE]"}};
        QTest::newRow("leading removals before an unchanged survivor")
            << change({"label", "p"}, {"label"})
            << Described{{"p", "deleted - after[] before[label=LABEL]"}};
        QTest::newRow("an edited block that removals follow keeps one modified mark")
            << change({"p", "a", "q"}, {"a"}, {"p"})
            << Described{{"p", "modified P after[a=A] before[]"}};
        QTest::newRow("new and changed blocks")
            << change({"p", "q"}, {}, {"q"}, {"n1", "n2"})
            << Described{{"q", "modified Q after[] before[]"},
                                      {"n1", "added - after[] before[]"},
                                      {"n2", "added - after[] before[]"}};
        // With no survivor left there is no block to hang a mark on, so the result is empty.
        QTest::newRow("everything removed") << change({"a", "b"}, {"a", "b"})
                                            << Described{};
    }
    void marks()
    {
        QFETCH(WorkingChange, change);
        QFETCH(Described, expected);
        QCOMPARE(described(blockMarks({change})), expected);
    }

    void aChangedMarkCarriesTheBlocksStoredForm()
    {
        const QHash<QString, BlockChangeMark> marks = blockMarks({change({"p"}, {}, {"p"})});
        QCOMPARE(marks.value("p", BlockChangeMark({}, WorkingChangeKind::added, {})).beforeJson(),
                 QString("{\"id\":\"p\"}"));
    }

    void documentKindsLetTheLaterChangeWin()
    {
        const WorkingChange first(WorkingChangeKind::added, "А", QString("c1"));
        const WorkingChange later(WorkingChangeKind::modified, "А", QString("c1"));
        // A change without a chapter id gets no entry, which is why one kind is expected from
        // three changes.
        const WorkingChange notAChapter(WorkingChangeKind::modified, "Настройки", std::nullopt);
        const QHash<QString, WorkingChangeKind> kinds
            = documentKinds({first, notAChapter, later});
        QCOMPARE(kinds.size(), 1);
        QCOMPARE(kinds.value("c1"), WorkingChangeKind::modified);
    }
};

MORVANE_TEST(TestBlockMarks)
#include "tst_block_marks.moc"
