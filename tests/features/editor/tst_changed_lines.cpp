#include "editor_fixtures.h"
#include "features/editor/domain/changed_lines.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

const QString kLong = QStringLiteral(
    "Осенью в старом саду становилось тихо, и только ветер шевелил последние листья на яблонях. "
    "Она долго стояла у окна, глядя, как над рекой поднимается туман, пока в соседнем доме не "
    "погасли последние огни.");

QString storedJson(const QString &notation)
{
    QStringList runs;
    for (const MorvaneTextRun &run : test::runs(notation)) {
        QStringList marks;
        for (const QString &mark : run.marks())
            marks.append(u'"' + mark + u'"');
        runs.append(QStringLiteral("{\"text\":\"%1\",\"marks\":[%2]}").arg(run.text(), marks.join(u',')));
    }
    return QStringLiteral("{\"id\":\"b\",\"type\":\"paragraph\",\"content\":[%1]}").arg(runs.join(u','));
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
        QTest::newRow("empty text now") << "" << storedJson(QStringLiteral("Тихий сад"));
    }
    void wholeBlockWhenTheLinesCannotBeTold()
    {
        QFETCH(QString, now);
        QFETCH(QString, stored);
        const auto layout = BlockLayout::build(paragraph(QStringLiteral("b"), now), ManuscriptTypography(), 300);
        QVERIFY(!ChangedLines::segments(*layout, stored));
    }

    void editsSpanningLinesMergeIntoOneSegment()
    {
        const QString now = kLong.left(20) + QStringLiteral("ЖЖЖ") + kLong.mid(20, 150) + QStringLiteral("ЖЖЖ") + kLong.mid(170);
        const auto layout = BlockLayout::build(paragraph(QStringLiteral("b"), now), ManuscriptTypography(), 300);
        const auto segments = ChangedLines::segments(*layout, storedJson(kLong));
        QVERIFY(segments);
        QCOMPARE(segments->size(), 1);
        QCOMPARE(segments->first().top, 0.0);
        QVERIFY(segments->first().bottom >= 3 * layout->lineHeight());
        QCOMPARE(ChangedLines::marksKey({ QStringLiteral("italic"), QStringLiteral("edit:e1"), QStringLiteral("bold") }),
            QStringLiteral("bold,italic"));
    }
};

MORVANE_TEST(TestChangedLines)
#include "tst_changed_lines.moc"
