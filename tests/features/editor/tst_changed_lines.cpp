/*
 * Checks which lines of a laid-out paragraph are marked as changed against its stored form. Most
 * cases build a BlockLayout 300 wide and compare it with JSON from storedJson; the random case
 * skips layout and JSON and sets ChangedLines::changedRange against changedRangeByUnit, a slow
 * reference that compares the texts unit by unit. Both sides reduce marks through
 * ChangedLines::marksKey, so a change of look counts like a change of letters.
 */
#include "editor_fixtures.h"
#include "features/editor/domain/changed_lines.h"
#include "support/test_registry.h"

#include <QTest>

#include <random>

using namespace morvane;
using namespace morvane::test;

namespace {

const QString kLong = QStringLiteral(
    "Осенью в старом саду становилось тихо, и только ветер шевелил последние листья на яблонях. "
    "Она долго стояла у окна, глядя, как над рекой поднимается туман, пока в соседнем доме не "
    "погасли последние огни.");

// Texts go into the JSON unescaped, so a notation passed here must hold no quotes or backslashes.
QString storedJson(const QString &notation)
{
    QStringList runs;
    // The local list hides the helper of the same name, hence the qualified call.
    for (const MorvaneTextRun &run : test::runs(notation)) {
        QStringList marks;
        for (const QString &mark : run.marks())
            marks.append(u'"' + mark + u'"');
        // Both values are filled in by one arg call, so a "%2" inside a text would not be taken
        // for the place of the marks.
        runs.append(QStringLiteral("{\"text\":\"%1\",\"marks\":[%2]}").arg(run.text(), marks.join(u',')));
    }
    return QStringLiteral("{\"id\":\"b\",\"type\":\"paragraph\",\"content\":[%1]}").arg(runs.join(u','));
}

// The changed stretch by its definition: the two texts a code unit and its look at a time.
std::optional<QPair<int, int>> changedRangeByUnit(
    const QList<QPair<QString, QString>> &before, const MorvaneBlock &now)
{
    using StyledUnit = QPair<QChar, QString>;
    // Flattening drops the run edges: the same letters with the same look compare equal however
    // they are split, and an empty run adds nothing.
    const auto units = [](const QList<QPair<QString, QString>> &runs) {
        QList<StyledUnit> all;
        for (const auto &[text, look] : runs) {
            for (const QChar c : text)
                all.append({ c, look });
        }
        return all;
    };
    QList<QPair<QString, QString>> nowRuns;
    for (const MorvaneTextRun &run : now.runs())
        nowRuns.append({ run.text(), ChangedLines::marksKey(run.marks()) });
    const QList<StyledUnit> current = units(nowRuns);
    const QList<StyledUnit> then = units(before);
    const qsizetype shorter = std::min(current.size(), then.size());
    qsizetype prefix = 0;
    while (prefix < shorter && current.at(prefix) == then.at(prefix))
        ++prefix;
    // Both lengths are needed. "ab" cut from "abc" matches to its own end, yet it has changed and
    // gives the empty range 2 to 2.
    if (prefix == current.size() && prefix == then.size())
        return std::nullopt;
    // The suffix may not reach into the prefix. For "aa" grown to "aaa" the prefix is 2 and leaves
    // no room for a suffix, giving 2 to 3; unbounded, the end would fall before the start.
    qsizetype suffix = 0;
    while (suffix < shorter - prefix
        && current.at(current.size() - 1 - suffix) == then.at(then.size() - 1 - suffix))
        ++suffix;
    // Positions are in the current text, with the end exclusive. A pure deletion therefore yields
    // an empty range at the place of the cut.
    return QPair<int, int>(int(prefix), int(current.size() - suffix));
}

} // namespace

class TestChangedLines : public QObject
{
    Q_OBJECT

private slots:
    void aWordMadeBoldMarksItsLineOnly()
    {
        const QString before = kLong;
        // "туман" sits on a later line at this width.
        const qsizetype at = kLong.indexOf(QStringLiteral("туман"));
        // The word is taken out of the plain text, hence the skip of its 5 letters, and put back
        // as a bold run. The letters stay the same and the look alone differs.
        const MorvaneBlock now = paragraph(QStringLiteral("b"),
            kLong.left(at) + u'|' + QStringLiteral("туман[bold]|") + kLong.mid(at + 5));
        const auto layout = BlockLayout::build(now, ManuscriptTypography(), 300);
        const auto segments = ChangedLines::segments(*layout, storedJson(before));
        QVERIFY(segments);
        QCOMPARE(segments->size(), 1);
        const int line = layout->lineOf(int(at));
        QVERIFY(line > 0);
        QCOMPARE(segments->first().top, line * layout->lineHeight());
        QCOMPARE(segments->first().bottom, (line + 1) * layout->lineHeight());
    }

    void wholeBlockWhenTheLinesCannotBeTold_data()
    {
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("stored");
        QTest::newRow("only a note anchor was added")
            << "Тихий |сад[note:n1]" << storedJson(QStringLiteral("Тихий сад"));
        QTest::newRow("unreadable stored form") << "Тихий сад" << "{\"content\": 5}";
        QTest::newRow("not JSON") << "Тихий сад" << "сад";
        QTest::newRow("a mark that is not text") << "Тихий сад" << "{\"content\":[{\"text\":\"a\",\"marks\":[1]}]}";
        // An empty paragraph has no text on which a changed line could be shown.
        QTest::newRow("empty text now") << "" << storedJson(QStringLiteral("Тихий сад"));
    }
    void wholeBlockWhenTheLinesCannotBeTold()
    {
        QFETCH(QString, now);
        QFETCH(QString, stored);
        const auto layout = BlockLayout::build(paragraph(QStringLiteral("b"), now), ManuscriptTypography(), 300);
        QVERIFY(!ChangedLines::segments(*layout, stored));
    }

    // Texts of a few letters, so that the two sides often agree by chance across a run's edge, in
    // runs of four looks (an empty run now and then, a note's anchor among the marks), edited as
    // an author edits: typed into, cut, restyled, or written anew.
    void theChangedStretchIsTheOneFoundAUnitAtATime()
    {
        std::mt19937 random(107);
        // Gives 0 to bound - 1 and needs a bound above 0. That is why an empty list is sent to the
        // insertion branch below before a run is picked from it.
        const auto below = [&random](int bound) { return int(random() % unsigned(bound)); };
        const QStringList looks { QString(), QStringLiteral("bold"), QStringLiteral("italic"),
            QStringLiteral("note:n1") };
        const auto text = [&](int most) {
            QString made;
            for (int i = below(most + 1); i > 0; --i)
                made.append(QStringLiteral("аб ").at(below(3)));
            return made;
        };
        for (int round = 0; round < 4000; ++round) {
            QList<MorvaneTextRun> then;
            for (int run = below(5); run > 0; --run)
                then.append(MorvaneTextRun(text(6), { looks.at(below(4)) }));
            // The old side stays as drawn and the edits go to the copy.
            QList<MorvaneTextRun> now = then;
            for (int edit = 1 + below(3); edit > 0; --edit) {
                // 0 inserts a run, 1 types into one, 2 cuts one or two letters and 3 gives a new
                // look. An edit may come to nothing, such as a look drawn again, so rounds without
                // a change can occur and both functions must then return no range.
                const int kind = below(4);
                if (now.isEmpty() || kind == 0) {
                    now.insert(below(int(now.size()) + 1), MorvaneTextRun(text(4), { looks.at(below(4)) }));
                    continue;
                }
                const int at = below(int(now.size()));
                const MorvaneTextRun &run = now.at(at);
                QString changed = run.text();
                if (kind == 1)
                    changed.insert(below(int(changed.size()) + 1), text(2));
                else if (kind == 2 && !changed.isEmpty())
                    changed.remove(below(int(changed.size())), 1 + below(2));
                if (kind == 3)
                    now[at] = MorvaneTextRun(changed, { looks.at(below(4)) });
                else
                    now[at] = MorvaneTextRun(changed, run.marks());
            }
            QList<QPair<QString, QString>> before;
            for (const MorvaneTextRun &run : std::as_const(then))
                before.append({ run.text(), ChangedLines::marksKey(run.marks()) });
            const MorvaneBlock block(QStringLiteral("b"), MorvaneBlockType::paragraph, now);
            // Compares the optionals themselves, so finding a range where the reference finds none
            // fails as well.
            QCOMPARE(ChangedLines::changedRange(before, block), changedRangeByUnit(before, block));
        }
    }

    void editsSpanningLinesMergeIntoOneSegment()
    {
        // The insertions land at 20 and 173 of the new text. The common prefix and suffix leave
        // one stretch, 20 to 176, so the untouched lines between them are marked too.
        const QString now = kLong.left(20) + QStringLiteral("ЖЖЖ") + kLong.mid(20, 150) + QStringLiteral("ЖЖЖ") + kLong.mid(170);
        const auto layout = BlockLayout::build(paragraph(QStringLiteral("b"), now), ManuscriptTypography(), 300);
        const auto segments = ChangedLines::segments(*layout, storedJson(kLong));
        QVERIFY(segments);
        QCOMPARE(segments->size(), 1);
        QCOMPARE(segments->first().top, 0.0);
        QVERIFY(segments->first().bottom >= 3 * layout->lineHeight());
        // The key sorts the marks and leaves out the edit mark, so neither their order nor an
        // edit's id reads as a change of look.
        QCOMPARE(ChangedLines::marksKey({ QStringLiteral("italic"), QStringLiteral("edit:e1"), QStringLiteral("bold") }),
            QStringLiteral("bold,italic"));
    }
};

MORVANE_TEST(TestChangedLines)
#include "tst_changed_lines.moc"
