#include "editor_fixtures.h"
#include "features/editor/domain/redrawn_lines.h"
#include "support/test_registry.h"

#include <QTest>
#include <QTextLine>

using namespace morvane;
using namespace morvane::test;

namespace {

const QString kLong = QStringLiteral(
    "Осенью в старом саду становилось тихо, и только ветер шевелил последние листья на яблонях. "
    "Она долго стояла у окна, глядя, как над рекой поднимается туман, пока в соседнем доме не "
    "погасли последние огни, и тогда она наконец отошла от окна и села к столу.");

std::shared_ptr<const BlockLayout> laidOut(const QString &notation)
{
    return BlockLayout::build(
        paragraph(QStringLiteral("b"), notation), ManuscriptTypography(), 300);
}

// The offset of the first character of `line`.
int startOf(const BlockLayout &layout, int line)
{
    return layout.lineStart(line);
}

} // namespace

class TestRedrawnLines : public QObject
{
    Q_OBJECT

private slots:
    // A letter typed in the middle of a line that keeps its breaks: that line only; the lines
    // after it hold the same words, shifted by one character.
    void aLetterInsideALineRedrawsThatLine()
    {
        const auto before = laidOut(kLong);
        QVERIFY(before->lineCount() >= 4);
        const int line = 1;
        const int at = startOf(*before, line) + 3;
        const auto after = laidOut(kLong.left(at) + u'ы' + kLong.mid(at));
        QCOMPARE(after->lineCount(), before->lineCount());
        // Only when the letter changed no break is this the whole truth.
        for (int i = line + 1; i < after->lineCount(); ++i)
            QCOMPARE(startOf(*after, i), startOf(*before, i) + 1);
        QCOMPARE(
            RedrawnLines::between(*before, *after), (BlockLayout::Fragment { line, line + 1 }));
        // Erased again: the same line.
        QCOMPARE(
            RedrawnLines::between(*after, *before), (BlockLayout::Fragment { line, line + 1 }));
    }

    void aLetterTypedOverALetterRedrawsItsLine_data()
    {
        QTest::addColumn<int>("line");
        QTest::newRow("the first line") << 0;
        QTest::newRow("an inner line") << 1;
        QTest::newRow("the last line") << -1;
    }

    // A letter selected and typed over keeps the length of every line: its line is the one
    // drawn again, and the lines above it the ones kept.
    void aLetterTypedOverALetterRedrawsItsLine()
    {
        QFETCH(int, line);
        const auto before = laidOut(kLong);
        QVERIFY(before->lineCount() >= 3);
        if (line < 0)
            line = before->lineCount() - 1;
        const int at = startOf(*before, line) + 3;
        QString typed = kLong;
        typed[at] = typed.at(at) == u'ш' ? u'щ' : u'ш';
        const auto after = laidOut(typed);
        QCOMPARE(after->lineCount(), before->lineCount());
        for (int i = 0; i < after->lineCount(); ++i)
            QCOMPARE(startOf(*after, i), startOf(*before, i));
        QCOMPARE(
            RedrawnLines::between(*before, *after), (BlockLayout::Fragment { line, line + 1 }));
        QCOMPARE(RedrawnLines::keptAbove(*before, *after), line);
    }

    // A word grown past the end of its line moves to the next one: the lines from there down to
    // where the breaks fall as before, not those above.
    void aWordThatWrapsRedrawsTheLinesItMoved()
    {
        const auto before = laidOut(kLong);
        bool found = false;
        for (int line = 1; line + 2 < before->lineCount() && !found; ++line) {
            // The last word of the line grows a letter at a time until it no longer fits.
            const int end = startOf(*before, line + 1) - 1;
            for (int letters = 1; letters < 30 && !found; ++letters) {
                const auto after
                    = laidOut(kLong.left(end) + QString(letters, u'а') + kLong.mid(end));
                if (after->lineCount() != before->lineCount()
                    || startOf(*after, line + 1) == startOf(*before, line + 1) + letters)
                    continue;
                found = true;
                const BlockLayout::Fragment redrawn = RedrawnLines::between(*before, *after);
                QCOMPARE(redrawn.firstLine, line);
                QVERIFY(redrawn.endLine > line + 1);
            }
        }
        QVERIFY(found);
    }

    // A letter erased at the start of a line can let the shortened word go up: the line above
    // changes too.
    void anEraseThatLetsAWordGoUpRedrawsTheLineAbove()
    {
        const auto before = laidOut(kLong);
        bool found = false;
        for (int line = 1; line < before->lineCount() && !found; ++line) {
            // The first word of the line cut to one letter.
            const int start = startOf(*before, line);
            const qsizetype wordEnd = kLong.indexOf(u' ', start);
            if (wordEnd < 0)
                continue;
            const auto after = laidOut(kLong.left(start + 1) + kLong.mid(wordEnd));
            if (after->lineCount() != before->lineCount() || startOf(*after, line) == start)
                continue;
            found = true;
            QCOMPARE(RedrawnLines::between(*before, *after).firstLine, line - 1);
        }
        QVERIFY(found);
    }

    void everyLineOrNone_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("all");
        QTest::newRow("the same text") << kLong << kLong << false;
        QTest::newRow("a word made bold, no letter changed")
            << kLong << QStringLiteral("Осенью |в[bold]|") + kLong.mid(8) << true;
        QTest::newRow("a line more") << kLong << kLong + u' ' + kLong << true;
    }
    void everyLineOrNone()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(bool, all);
        const auto was = laidOut(before);
        const auto now = laidOut(after);
        const BlockLayout::Fragment expected
            = all ? BlockLayout::Fragment { 0, now->lineCount() } : BlockLayout::Fragment {};
        QCOMPARE(RedrawnLines::between(*was, *now), expected);
    }

    void anotherKindOfBlockRedrawsEveryLine()
    {
        const auto was = laidOut(QStringLiteral("Осенью в старом саду"));
        const auto now
            = BlockLayout::build(MorvaneBlock::plain(QStringLiteral("b"), MorvaneBlockType::heading,
                                     QStringLiteral("Осенью в старом саду")),
                ManuscriptTypography(), 300);
        QCOMPARE(
            RedrawnLines::between(*was, *now), (BlockLayout::Fragment { 0, now->lineCount() }));
    }
};

MORVANE_TEST(TestRedrawnLines)
#include "tst_redrawn_lines.moc"
