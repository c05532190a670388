#include "core/model/morvane_block_keys.h"
#include "editor_fixtures.h"
#include "features/editor/domain/editor_block_list.h"
#include "features/editor/domain/editor_history_entry.h"
#include "support/test_registry.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <numeric>
#include <optional>

using namespace morvane;
using namespace morvane::test;

namespace {

// What one random step of an editing session does to the block list.
enum class SessionStep {
    typing, // a block rewritten under its own id
    enter, // a block split in two: the first half keeps the id
    merge, // a block joined to the one before it
    insertion, // new blocks put in
    removal, // a run of blocks taken out
    rewrite, // a run of blocks replaced by new ones
    showProposal, // a proposal block shown, outside the history
    withdrawProposal, // a proposal taken away, outside the history
    undo,
    redo,
    stepKinds
};

// A list edited as the editor edits it: every change of saved blocks recorded as an entry of the
// history, proposals put in and taken away beside them.
struct BlockListSession
{
    QRandomGenerator random;
    EditorBlockList list;
    QList<EditorHistoryEntry> undone;
    QList<EditorHistoryEntry> done;
    QStringList everSeen;
    int nextId = 0;

    BlockListSession(quint32 seed, const QList<MorvaneBlock> &initial)
        : random(seed)
        , list(initial)
        , everSeen(blockIds(initial))
    { }

    MorvaneBlock newBlock(const QString &text)
    {
        const QString id = QStringLiteral("n%1").arg(nextId++);
        everSeen.append(id);
        return paragraph(id, text);
    }

    // A run of up to `longest` saved blocks next to each other; none when there is no saved block.
    std::optional<std::pair<qsizetype, qsizetype>> savedRun(qsizetype longest)
    {
        QList<qsizetype> saved;
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (!MorvaneBlockKeys::isProposal(list.at(i)))
                saved.append(i);
        }
        if (saved.isEmpty())
            return std::nullopt;
        const qsizetype start = saved.at(random.bounded(int(saved.size())));
        qsizetype count = 1;
        const qsizetype wanted = 1 + random.bounded(int(longest));
        while (count < wanted && start + count < list.size()
            && !MorvaneBlockKeys::isProposal(list.at(start + count)))
            ++count;
        return std::make_pair(start, count);
    }

    void record(qsizetype start, qsizetype count, const QList<MorvaneBlock> &replacement)
    {
        done.append(EditorHistoryEntry(list.idBefore(start), list.savedIdBefore(start),
            list.blocks().mid(start, count), replacement, std::nullopt, std::nullopt, true,
            QString()));
        undone.clear();
        list.replace(start, count, replacement);
    }

    // False only when a recorded change could not be applied again.
    bool take(SessionStep step)
    {
        switch (step) {
        case SessionStep::typing:
        case SessionStep::enter:
        case SessionStep::merge: {
            const auto run = savedRun(step == SessionStep::merge ? 2 : 1);
            if (!run || (step == SessionStep::merge && run->second < 2))
                return true;
            const MorvaneBlock &block = list.at(run->first);
            QList<MorvaneBlock> replacement { block.withRuns(runs(block.text() + "ж")) };
            if (step == SessionStep::enter)
                replacement.append(newBlock("после"));
            record(run->first, run->second, replacement);
            return true;
        }
        case SessionStep::insertion: {
            QList<MorvaneBlock> blocks;
            for (int i = random.bounded(1, 4); i > 0; --i)
                blocks.append(newBlock("новый"));
            record(random.bounded(int(list.size() + 1)), 0, blocks);
            return true;
        }
        case SessionStep::removal:
        case SessionStep::rewrite: {
            const auto run = savedRun(4);
            if (!run)
                return true;
            QList<MorvaneBlock> blocks;
            for (int i = step == SessionStep::rewrite ? random.bounded(1, 4) : 0; i > 0; --i)
                blocks.append(newBlock("другой"));
            record(run->first, run->second, blocks);
            return true;
        }
        case SessionStep::showProposal: {
            const QString id = QStringLiteral("p%1").arg(nextId++);
            everSeen.append(id);
            list.replace(random.bounded(int(list.size() + 1)), 0, { proposal(id, "p", "e") });
            return true;
        }
        case SessionStep::withdrawProposal: {
            if (list.proposalCount() == 0)
                return true;
            qsizetype index = random.bounded(int(list.size()));
            while (!MorvaneBlockKeys::isProposal(list.at(index)))
                index = (index + 1) % list.size();
            list.replace(index, 1, {});
            return true;
        }
        case SessionStep::undo:
        case SessionStep::redo: {
            QList<EditorHistoryEntry> &from = step == SessionStep::undo ? done : undone;
            if (from.isEmpty())
                return true;
            const EditorHistoryEntry entry = from.takeLast();
            if (!entry.applyTo(list,
                    step == SessionStep::undo ? EditorHistoryEntry::Direction::backwards
                                              : EditorHistoryEntry::Direction::forwards))
                return false;
            (step == SessionStep::undo ? undone : done).append(entry);
            return true;
        }
        case SessionStep::stepKinds:
            break;
        }
        return false;
    }

    SessionStep nextStep(const QList<int> &weights)
    {
        int pick = random.bounded(std::accumulate(weights.cbegin(), weights.cend(), 0));
        int step = 0;
        while (pick >= weights.at(step))
            pick -= weights.at(step++);
        return SessionStep(step);
    }
};

QList<MorvaneBlock> numberedParagraphs(int count)
{
    QList<MorvaneBlock> blocks;
    for (int i = 0; i < count; ++i)
        blocks.append(paragraph(QStringLiteral("b%1").arg(i), "x"));
    return blocks;
}

} // namespace

class TestEditorBlockList : public QObject
{
    Q_OBJECT

    static qsizetype scan(const QList<MorvaneBlock> &blocks, const QString &id)
    {
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            if (blocks.at(i).id() == id)
                return i;
        }
        return -1;
    }

private slots:
    // A lookup that had to write every place anew says so: here that is a fault of the places.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    // Long random editing sessions: after every step (or every `checkEvery` steps, so that the
    // places of blocks not edited meanwhile fall far behind the shifts) each id ever used is
    // found exactly where a scan of the list finds it (or not at all), proposals are counted
    // right, and at the end, with the proposals gone, undoing everything gives back the very
    // blocks the list began with.
    void lookupAgreesWithAScanThroughAnEditingSession_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<int>("steps");
        // Weights of: typing, Enter, merge, insertion, removal, rewrite, proposal shown, proposal
        // withdrawn, undo, redo.
        QTest::addColumn<QList<int>>("weights");
        QTest::addColumn<int>("checkEvery");
        QTest::newRow("typing and Enter in a long chapter")
            << 3u << 400 << 3000 << QList<int> { 6, 6, 2, 1, 1, 1, 1, 1, 4, 2 } << 1;
        QTest::newRow("everything in a short chapter")
            << 5u << 4 << 3000 << QList<int> { 2, 2, 2, 2, 2, 2, 2, 2, 3, 2 } << 1;
        QTest::newRow("proposals come and go between edits")
            << 8u << 60 << 3000 << QList<int> { 2, 3, 2, 1, 2, 1, 5, 4, 4, 2 } << 1;
        QTest::newRow("down to a block and up again")
            << 13u << 30 << 2000 << QList<int> { 1, 1, 3, 1, 5, 2, 1, 1, 3, 3 } << 1;
        QTest::newRow("long runs of undo and redo")
            << 21u << 100 << 3000 << QList<int> { 2, 4, 2, 2, 2, 2, 1, 1, 8, 7 } << 1;
        QTest::newRow("looked up now and then in a long chapter")
            << 34u << 300 << 4000 << QList<int> { 4, 6, 3, 1, 1, 1, 1, 1, 4, 2 } << 150;
        QTest::newRow("looked up now and then in a short chapter")
            << 55u << 6 << 4000 << QList<int> { 2, 4, 3, 2, 2, 1, 2, 2, 3, 2 } << 97;
    }
    void lookupAgreesWithAScanThroughAnEditingSession()
    {
        QFETCH(quint32, seed);
        QFETCH(int, blocks);
        QFETCH(int, steps);
        QFETCH(QList<int>, weights);
        QFETCH(int, checkEvery);
        QCOMPARE(weights.size(), int(SessionStep::stepKinds));
        const QList<MorvaneBlock> initial = numberedParagraphs(blocks);
        BlockListSession session(seed, initial);
        const EditorBlockList &list = session.list;
        for (int round = 0; round < steps; ++round) {
            const SessionStep step = session.nextStep(weights);
            QVERIFY2(session.take(step),
                qPrintable(QStringLiteral("step %1 of kind %2 failed").arg(round).arg(int(step))));
            if (round % checkEvery != checkEvery - 1)
                continue;
            QHash<QString, qsizetype> scanned;
            qsizetype proposals = 0;
            for (qsizetype i = list.size() - 1; i >= 0; --i) {
                scanned.insert(list.at(i).id(), i);
                proposals += MorvaneBlockKeys::isProposal(list.at(i));
            }
            QCOMPARE(scanned.size(), list.size());
            for (const QString &id : std::as_const(session.everSeen)) {
                if (list.indexOf(id) != scanned.value(id, -1))
                    QFAIL(qPrintable(QStringLiteral("step %1 of kind %2: %3 at %4, not %5")
                                         .arg(round)
                                         .arg(int(step))
                                         .arg(id)
                                         .arg(list.indexOf(id))
                                         .arg(scanned.value(id, -1))));
            }
            QCOMPARE(list.proposalCount(), proposals);
        }

        while (session.list.proposalCount() > 0)
            QVERIFY(session.take(SessionStep::withdrawProposal));
        while (!session.done.isEmpty())
            QVERIFY(session.take(SessionStep::undo));
        QCOMPARE(blockIds(list.blocks()), blockIds(initial));
        for (qsizetype i = 0; i < initial.size(); ++i)
            QVERIFY(list.at(i).isSameAs(initial.at(i)));
    }

    // The id index is trusted on every lookup; after any mix of typing, inserting, removing and
    // reordering it must answer exactly as a scan of the list would.
    void lookupAgreesWithAScan()
    {
        QRandomGenerator random(7);
        QList<MorvaneBlock> initial;
        for (int i = 0; i < 40; ++i)
            initial.append(paragraph(QStringLiteral("b%1").arg(i), "x"));
        EditorBlockList list(initial);
        QStringList everSeen = blockIds(initial);
        int nextId = 40;
        for (int round = 0; round < 600; ++round) {
            const qsizetype size = list.size();
            const qsizetype start = random.bounded(int(size + 1));
            const qsizetype count
                = size == start ? 0 : random.bounded(int(std::min<qsizetype>(3, size - start)) + 1);
            QList<MorvaneBlock> replacement;
            const int kind = random.bounded(4);
            for (qsizetype i = 0; i < (kind == 0 ? count : random.bounded(4)); ++i) {
                // kind 0: the same ids rewritten (typing); otherwise new blocks, some proposals.
                const QString id
                    = kind == 0 ? list.at(start + i).id() : QStringLiteral("n%1").arg(nextId++);
                everSeen.append(id);
                replacement.append(
                    random.bounded(5) == 0 ? proposal(id, "p", "e") : paragraph(id, "y"));
            }
            if (list.size() - count + replacement.size() == 0)
                continue;
            list.replace(start, count, replacement);
            for (const QString &id : std::as_const(everSeen))
                QCOMPARE(list.indexOf(id), scan(list.blocks(), id));
            QCOMPARE(list.proposalCount(),
                std::count_if(list.blocks().cbegin(), list.blocks().cend(),
                    [](const MorvaneBlock &b) { return b.metadata().contains("proposedByEdit"); }));
        }
    }

    // An id not looked up for a while is found through every insertion and removal since, also
    // across the point where the index is made anew.
    void lookupsLongAfterManyShiftsAgreeWithAScan()
    {
        QRandomGenerator random(11);
        QList<MorvaneBlock> initial;
        for (int i = 0; i < 300; ++i)
            initial.append(paragraph(QStringLiteral("b%1").arg(i), "x"));
        EditorBlockList list(initial);
        int nextId = 0;
        for (int round = 1; round <= 200; ++round) {
            const qsizetype start = random.bounded(int(list.size()));
            const bool enter = random.bounded(2) == 0 || list.size() < 50;
            if (enter) {
                list.replace(start, 1,
                    { list.at(start), paragraph(QStringLiteral("n%1").arg(nextId++), "y") });
            } else {
                const qsizetype count = std::min<qsizetype>(2, list.size() - start);
                list.replace(start, count, {});
            }
            const QString sample = list.at(random.bounded(int(list.size()))).id();
            QCOMPARE(list.indexOf(sample), scan(list.blocks(), sample));
            if (round % 37 == 0 || round == 64 || round == 65 || round == 200) {
                for (qsizetype i = 0; i < 300; ++i) {
                    const QString id = QStringLiteral("b%1").arg(i);
                    QCOMPARE(list.indexOf(id), scan(list.blocks(), id));
                }
            }
        }
    }

    void placesBeforeAnIndex()
    {
        EditorBlockList list({ paragraph("a", "x"), proposal("p1", "p", "e"),
            proposal("p2", "p", "e"), paragraph("b", "y") });
        QCOMPARE(list.idBefore(0), QString());
        QCOMPARE(list.savedIdBefore(0), QString());
        QCOMPARE(list.idBefore(3), QStringLiteral("p2"));
        QCOMPARE(list.savedIdBefore(3), QStringLiteral("a"));
        QCOMPARE(list.savedIdBefore(4), QStringLiteral("b"));
    }
};

MORVANE_TEST(TestEditorBlockList)
#include "tst_editor_block_list.moc"
