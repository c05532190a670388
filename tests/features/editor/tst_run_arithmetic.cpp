/*
 * Checks the arithmetic on a block's styled text runs: finding the style at an offset, cutting out
 * a range, merging neighbours, carrying styles over a text edit, and setting or testing a mark.
 * Runs are written as strings such as "abc[bold]|def", with | between runs and marks or anchors in
 * brackets; the tests parse them, call one operation and compare the result in the same notation.
 * Offsets count UTF-16 code units, and a range stops before its end offset. One rule returns
 * throughout: at a boundary between two runs the earlier one gives the style.
 */
#include "editor_fixtures.h"
#include "features/editor/domain/run_arithmetic.h"
#include "support/test_registry.h"

#include <QTest>

#include <nlohmann/json.hpp>

using namespace morvane;
using namespace morvane::test;

namespace {

// As code units these are D83D DE00, D83D DE42 and D83C DE00. Comparing the first with either of
// the others unit by unit finds half a character in common, which is how an edit could cut a pair
// in two.
const QString kEmoji = QStringLiteral("\U0001F600"); // 😀, two UTF-16 code units
const QString kOtherEmoji = QStringLiteral("\U0001F642"); // 🙂, same first unit as 😀
const QString kSquaredEmoji = QStringLiteral("\U0001F200"); // 🈀, same second unit as 😀

// Looks at the edges of runs, since that is where cutting text into runs can separate the halves
// of a pair. Empty runs are skipped first because front() and back() need at least one character.
bool hasSplitSurrogatePair(const QList<MorvaneTextRun> &runs)
{
    for (const MorvaneTextRun &run : runs) {
        const QString &text = run.text();
        if (!text.isEmpty() && (text.front().isLowSurrogate() || text.back().isHighSurrogate()))
            return true;
    }
    return false;
}

} // namespace

class TestRunArithmetic : public QObject
{
    Q_OBJECT

private slots:
    void styleAt_data()
    {
        QTest::addColumn<QString>("runs");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("style");
        QTest::newRow("start of a bold run") << "abc[bold]|def" << 0 << "[bold]";
        // Offset 3 is both the end of "abc" and the start of "def". Choosing the earlier run makes
        // typing after a bold word go on in bold.
        QTest::newRow("boundary: the earlier run wins") << "abc[bold]|def" << 3 << "[bold]";
        QTest::newRow("inside the later run") << "abc[bold]|def" << 4 << "";
        QTest::newRow("end of the text") << "abc[bold]|def[italic]" << 6 << "[italic]";
        // One past the end, 7 in a text of 3, gives the plain style, not that of the last run; the
        // row above shows that the end itself, 6 of 6, still belongs to the last run.
        QTest::newRow("beyond the text") << "abc[bold]" << 7 << "";
        // An empty run at the very start counts, so a style chosen before anything is typed isn't
        // lost to the text after it.
        QTest::newRow("empty first run at 0") << "[italic]|abc[bold]" << 0 << "[italic]";
        QTest::newRow("Cyrillic boundary") << "Жир[bold]|ный" << 3 << "[bold]";
    }
    void styleAt()
    {
        QFETCH(QString, runs);
        QFETCH(int, offset);
        QFETCH(QString, style);
        // The fetched variable runs hides the helper of the same name, so the helper has to be
        // called as test::runs.
        QCOMPARE(notation({ RunArithmetic::styleAt(test::runs(runs), offset) }), style);
    }

    void styleAtWithoutRunsIsPlain() { QCOMPARE(RunArithmetic::styleAt({}, 0), MorvaneTextRun()); }

    void slice_data()
    {
        QTest::addColumn<QString>("runs");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("expected");
        QTest::newRow("across a boundary") << "abc[bold]|def" << 1 << 5 << "bc[bold]|de";
        QTest::newRow("inside one run") << "abc[bold]|def" << 1 << 2 << "b[bold]";
        QTest::newRow("whole") << "abc[bold]|def" << 0 << 6 << "abc[bold]|def";
        // The result doesn't inherit bold from the place of the cut: an empty, reversed or
        // out-of-text range gives plain text without characters.
        QTest::newRow("empty range is one plain empty run") << "abc[bold]" << 2 << 2 << "";
        QTest::newRow("reversed range") << "abc[bold]" << 2 << 1 << "";
        QTest::newRow("beyond the text") << "abc[bold]" << 4 << 9 << "";
        // The start is raised to 0 and the end stays at 2, so the result is "ab" and not five
        // characters counted from −3.
        QTest::newRow("negative start") << "abc[bold]|def" << -3 << 2 << "ab[bold]";
        // The empty run in the middle is dropped, and the two bold pieces, now neighbours, become
        // one.
        QTest::newRow("pieces of one style merge") << "a[bold]||b[bold]" << 0 << 2 << "ab[bold]";
        QTest::newRow("Cyrillic") << "Жир[bold]|ный" << 2 << 5 << "р[bold]|ны";
        QTest::newRow("anchor keeps its own piece")
            << "ab[bold]|cd[bold,note:n1]|ef[bold]" << 1 << 5 << "b[bold]|cd[bold,note:n1]|e[bold]";
    }
    void slice()
    {
        QFETCH(QString, runs);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QString, expected);
        QCOMPARE(notation(RunArithmetic::slice(test::runs(runs), start, end)), expected);
    }

    void merge_data()
    {
        QTest::addColumn<QString>("runs");
        QTest::addColumn<QString>("expected");
        QTest::newRow("neighbours of one style") << "a[bold]|b[bold]|c"
                                                 << "ab[bold]|c";
        QTest::newRow("an empty run between them") << "a[bold]||b[bold]"
                                                   << "ab[bold]";
        // An empty run keeps its marks when it is alone, since it is then the only carrier of the
        // style for text still to be typed. With two empty runs, as in the next row, no style is
        // preferred and the result is plain.
        QTest::newRow("a lone empty run keeps its marks") << "[bold]"
                                                          << "[bold]";
        QTest::newRow("only empty runs") << "[bold]|[italic]"
                                         << "";
        // Merging over the anchor would either lose it or spread it to "a" and "c", so three runs
        // stay although all are bold.
        QTest::newRow("anchors are part of the style") << "a[bold]|b[bold,note:1]|c[bold]"
                                                       << "a[bold]|b[bold,note:1]|c[bold]";
        QTest::newRow("different styles stay apart") << "a|b[italic]|c"
                                                     << "a|b[italic]|c";
    }
    void merge()
    {
        QFETCH(QString, runs);
        QFETCH(QString, expected);
        QCOMPARE(notation(RunArithmetic::merge(test::runs(runs))), expected);
    }

    void mergeComparesMetadataToo()
    {
        const MorvaneTextRun a(
            QStringLiteral("a"), { QStringLiteral("bold") }, MorvaneMetadata(Json { { "k", 1 } }));
        const MorvaneTextRun b(QStringLiteral("b"), { QStringLiteral("bold") });
        // Both runs are bold, but one has metadata and the other has none, so they stay apart.
        // Equal marks are not enough to merge.
        QCOMPARE(RunArithmetic::merge({ a, b }).size(), 2);
        QCOMPARE(RunArithmetic::merge({ a, a.withText(QStringLiteral("c")) }),
            QList<MorvaneTextRun>({ a.withText(QStringLiteral("ac")) }));
        // Merging nothing still gives one plain empty run, so code that reads the first run of a
        // result finds one.
        QCOMPARE(RunArithmetic::merge({}), QList<MorvaneTextRun>({ MorvaneTextRun() }));
    }

    void afterTextEdit_data()
    {
        QTest::addColumn<QString>("runs");
        QTest::addColumn<QString>("newText");
        QTest::addColumn<QString>("expected");
        // The texts share "abc" before the change and "def" after it, so X goes in at offset 3,
        // where the earlier, bold run wins.
        QTest::newRow("typing at a boundary continues the earlier style") << "abc[bold]|def"
                                                                          << "abcXdef"
                                                                          << "abcX[bold]|def";
        QTest::newRow("typing at the start takes the first run's style") << "abc[bold]|def"
                                                                         << "Xabcdef"
                                                                         << "Xabc[bold]|def";
        // The insertion is at offset 0, where the empty italic run gives the style, as in the
        // styleAt() row for an empty first run.
        QTest::newRow("typing at the start continues an empty first run") << "[italic]|abc"
                                                                          << "Xabc"
                                                                          << "X[italic]|abc";
        QTest::newRow("typing inside plain text") << "abc[bold]|def"
                                                  << "abcdeXf"
                                                  << "abc[bold]|deXf";
        QTest::newRow("typing at the end") << "abc|def[italic]"
                                           << "abcdefX"
                                           << "abc|defX[italic]";
        // The new letter could be any of the three. The common prefix takes both old letters, so
        // the insertion is at offset 2, inside the plain run; taking the suffix first would put it
        // at 0 and make it bold.
        QTest::newRow("two equal letters become three: the prefix is taken first") << "м[bold]|м"
                                                                                   << "ммм"
                                                                                   << "м[bold]|мм";
        QTest::newRow("deleting across a boundary") << "abc[bold]|def"
                                                    << "abef"
                                                    << "ab[bold]|ef";
        // Once "cd" is gone, "ab" and "ef" are plain neighbours and have to come back as one run.
        QTest::newRow("deleting a whole styled run") << "ab|cd[bold]|ef"
                                                     << "abef"
                                                     << "abef";
        QTest::newRow("deleting everything") << "abc[bold]"
                                             << ""
                                             << "";
        // The prefix "ab" and the suffix "ef" leave "cd" replaced by "XY" at offset 2. The new
        // text takes one style, the bold found there, though "d" was plain.
        QTest::newRow("replacing across a boundary takes the style before") << "abc[bold]|def"
                                                                            << "abXYef"
                                                                            << "abXY[bold]|ef";
        // The prefix includes the space, "Мир " with 4 units, so the word goes in at offset 4,
        // past the boundary at 3, and is plain. With the suffix taken first it would land at 3 and
        // turn italic.
        QTest::newRow("Cyrillic word inserted before plain text") << "Мир[italic]| дому"
                                                                  << "Мир всему дому"
                                                                  << "Мир[italic]| всему дому";
        QTest::newRow("anchored text keeps its anchor while typing inside it")
            << "ab|cd[note:n1]|ef"
            << "abcXdef"
            << "ab|cXd[note:n1]|ef";
        QTest::newRow("emoji typed after bold") << "ab[bold]" << QStringLiteral("ab") + kEmoji
                                                << QStringLiteral("ab") + kEmoji + "[bold]";
        // The prefix in code units is 2, "a" and the shared first half, and offset 2 lies in the
        // plain run, so the new emoji is plain. The cut itself has to go back to 1 to keep the
        // pair whole.
        QTest::newRow("emoji replaced by one sharing its first unit")
            << QStringLiteral("a[bold]|") + kEmoji << QStringLiteral("a") + kOtherEmoji
            << QStringLiteral("a[bold]|") + kOtherEmoji;
        // Here the prefix is just "a", and offset 1 is the boundary where bold wins, so the new
        // emoji becomes bold. The shared second half must not be kept as a suffix.
        QTest::newRow("emoji replaced by one sharing its second unit")
            << QStringLiteral("a[bold]|") + kEmoji << QStringLiteral("a") + kSquaredEmoji
            << QStringLiteral("a") + kSquaredEmoji + "[bold]";
    }
    void afterTextEdit()
    {
        QFETCH(QString, runs);
        QFETCH(QString, newText);
        QFETCH(QString, expected);
        const MorvaneBlock block(
            QStringLiteral("b"), MorvaneBlockType::paragraph, test::runs(runs));
        const QList<MorvaneTextRun> result = RunArithmetic::afterTextEdit(block, newText);
        QCOMPARE(notation(result), expected);
        // Whatever styles come out, the runs put together must spell exactly the new text; a wrong
        // prefix or suffix length would lose or double characters.
        QCOMPARE(
            MorvaneBlock(QStringLiteral("b"), MorvaneBlockType::paragraph, result).text(), newText);
        QVERIFY(!hasSplitSurrogatePair(result));
    }

    void withMark_data()
    {
        QTest::addColumn<QString>("runs");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<bool>("add");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bold inside a word") << "abcdef" << 2 << 4 << true << "ab|cd[bold]|ef";
        // Without a merge after the mark is taken off, three plain runs would remain and the block
        // would differ from one that was never bold.
        QTest::newRow("removing it merges the runs back")
            << "ab|cd[bold]|ef" << 2 << 4 << false << "abcdef";
        QTest::newRow("over half-bold text") << "ab[bold]|cd" << 1 << 4 << true << "abcd[bold]";
        // −5 and 99 are brought to 0 and 3, so offsets outside the text mark all of it.
        QTest::newRow("offsets clamped") << "abc" << -5 << 99 << true << "abc[bold]";
        QTest::newRow("empty range changes nothing") << "abc" << 2 << 2 << true << "abc";
        QTest::newRow("end before start") << "abc" << 2 << 1 << true << "abc";
        // The range 1 to 6 crosses the anchored run. Bold is added next to its anchor, and the run
        // keeps its borders, so the note covers "cd" as before.
        QTest::newRow("an anchor stays on exactly its characters")
            << "ab|cd[note:n1]|ef" << 1 << 6 << true << "a|b[bold]|cd[bold,note:n1]|ef[bold]";
        // The emoji takes two units, so it lies between offsets 1 and 3 and "б" starts at 3.
        QTest::newRow("emoji in Cyrillic") << QStringLiteral("а") + kEmoji + "б" << 1 << 3 << true
                                           << QStringLiteral("а|") + kEmoji + "[bold]|б";
    }
    void withMark()
    {
        QFETCH(QString, runs);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(bool, add);
        QFETCH(QString, expected);
        // A heading with an alignment is used so that a result rebuilt as a bare paragraph would
        // fail the checks of type and metadata below.
        const MorvaneBlock block(QStringLiteral("b"), MorvaneBlockType::heading, test::runs(runs),
            MorvaneMetadata(Json { { "textAlign", "center" } }));
        const MorvaneBlock marked
            = RunArithmetic::withMark(block, start, end, QStringLiteral("bold"), add);
        QCOMPARE(notation(marked), expected);
        QCOMPARE(marked.id(), block.id());
        QCOMPARE(marked.type(), block.type());
        QCOMPARE(marked.metadata(), block.metadata());
    }

    void rangeHasMark_data()
    {
        QTest::addColumn<QString>("runs");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<bool>("has");
        QTest::newRow("all bold") << "ab[bold]|cd" << 0 << 2 << true;
        // The range holds "b" and "c", and one character without the mark is enough for false.
        QTest::newRow("partly bold") << "ab[bold]|cd" << 1 << 3 << false;
        // With no character to lack the mark the answer is true. A caller that toggles a mark by
        // this answer has to handle an empty selection itself.
        QTest::newRow("empty range") << "abcd" << 2 << 2 << true;
        // Offsets 4 to 9 lie past a text of 4 units, so nothing is left of the range and it counts
        // as an empty one.
        QTest::newRow("beyond the text") << "abcd" << 4 << 9 << true;
        QTest::newRow("bold with an anchor too") << "ab[bold,note:1]" << 0 << 2 << true;
    }
    void rangeHasMark()
    {
        QFETCH(QString, runs);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(bool, has);
        QCOMPARE(RunArithmetic::rangeHasMark(
                     paragraph(QStringLiteral("b"), runs), start, end, QStringLiteral("bold")),
            has);
    }
};

MORVANE_TEST(TestRunArithmetic)
#include "tst_run_arithmetic.moc"
