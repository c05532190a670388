/*
 * Checks how a block's change is cut into an unchanged lead, a changed middle and an unchanged
 * tail, and which label goes with it. The old text, the block as it stands now and, where there is
 * one, its stored JSON go into blockChangeExcerpt. Differing texts give a text excerpt, equal
 * texts with stored JSON give a formatting excerpt, and a block that is gone gives its old text
 * alone. Two tables drive the first two cases, and single tests cover the rest.
 */
#include "features/workspace/domain/block_change_excerpt.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

namespace {

MorvaneBlock block(const QList<MorvaneTextRun> &runs)
{
    return MorvaneBlock(QStringLiteral("b"), MorvaneBlockType::paragraph, runs);
}

MorvaneBlock plain(const QString &text)
{
    return block({ MorvaneTextRun(text) });
}

// Both halves are longer than 36 code units, so the long-paragraph row sees its context cut on
// both sides.
const QString kLongBefore = QStringLiteral("Дождь шёл всю ночь, и к утру дорожки сада превратились в ручьи");
const QString kLongAfter = QStringLiteral("; старые яблони стояли тихо, будто прислушиваясь к воде.");

} // namespace

class TestBlockChangeExcerpt : public QObject
{
    Q_OBJECT

private slots:
    void changedSpans_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("lead");
        QTest::addColumn<QString>("changed");
        QTest::addColumn<QString>("tail");
        // The common start is taken first and the common end may not reach into it. Past "Тихий "
        // the old text has just "сад" left, so the blank before that word belongs to the insertion
        // and not to the tail.
        QTest::newRow("a word and its blank inserted")
            << QStringLiteral("Тихий сад") << QStringLiteral("Тихий осенний сад")
            << QStringLiteral("ДОБАВЛЕНО") << QStringLiteral("Тихий ") << QStringLiteral("осенний ")
            << QStringLiteral("сад");
        // Here the common start is the whole of the new text, so the blank goes with the deleted
        // word and the tail is empty.
        QTest::newRow("the second word deleted")
            << QStringLiteral("Тихий сад") << QStringLiteral("Тихий") << QStringLiteral("БЫЛО")
            << QStringLiteral("Тихий") << QStringLiteral(" сад") << QString();
        // A replacement is shown by its old word under the label for what was there; the new word
        // лес appears nowhere in the excerpt.
        QTest::newRow("a word replaced: what was there")
            << QStringLiteral("Тихий сад ждал") << QStringLiteral("Тихий лес ждал")
            << QStringLiteral("БЫЛО") << QStringLiteral("Тихий ") << QStringLiteral("сад")
            << QStringLiteral(" ждал");
        // A letter repeated at the seam is not counted twice.
        QTest::newRow("a doubled letter")
            << QStringLiteral("ссора") << QStringLiteral("сссора") << QStringLiteral("ДОБАВЛЕНО")
            << QStringLiteral("сс") << QStringLiteral("с") << QStringLiteral("ора");
        // The insertion ends in the same letter as kLongBefore, yet keeps that letter, because the
        // common start has already used up the one in the old text.
        QTest::newRow("36 code units each side of a long paragraph")
            << kLongBefore + kLongAfter
            << kLongBefore + QStringLiteral(" и лужи") + kLongAfter << QStringLiteral("ДОБАВЛЕНО")
            << kLongBefore.right(36) << QStringLiteral(" и лужи") << kLongAfter.left(36);
    }
    void changedSpans()
    {
        QFETCH(QString, before);
        QFETCH(QString, current);
        QFETCH(QString, label);
        QFETCH(QString, lead);
        QFETCH(QString, changed);
        QFETCH(QString, tail);
        // With no stored JSON the comparison rests on the two texts alone.
        const BlockChangeExcerpt excerpt = blockChangeExcerpt(before, plain(current), std::nullopt);
        QCOMPARE(excerpt.shape, BlockChangeExcerpt::Shape::text);
        QCOMPARE(excerpt.label, label);
        QCOMPARE(excerpt.excerpt.lead, lead);
        QCOMPARE(excerpt.excerpt.changed, changed);
        QCOMPARE(excerpt.excerpt.tail, tail);
        // The flag must agree with the label: true for an insertion, false for the rows that show
        // old text.
        QCOMPARE(excerpt.excerpt.addition, label == QStringLiteral("ДОБАВЛЕНО"));
    }

    void formattingChanges_data()
    {
        // The changed part comes before the lead in this table, unlike in changedSpans_data, so
        // new rows must keep this order.
        QTest::addColumn<QString>("beforeJson");
        QTest::addColumn<QString>("changed");
        QTest::addColumn<QString>("lead");
        QTest::addColumn<QString>("tail");
        const QString plainJson = QStringLiteral(
            R"({"id":"b","type":"paragraph","content":[{"text":"Тихий сад ждал"}]})");
        QTest::newRow("one word made bold") << plainJson << QStringLiteral("сад")
                                            << QStringLiteral("Тихий ") << QStringLiteral(" ждал");
        // Notes and proposals are anchors, not formatting.
        QTest::newRow("only a note anchor differs")
            << QStringLiteral(R"({"content":[{"text":"Тихий "},{"text":"сад","marks":["bold","note:n1"]},{"text":" ждал"}]})")
            << QStringLiteral("Тихий сад ждал") << QString() << QString();
        // From here on the stored form cannot be read as a block with a list of runs. The shape
        // stays formatting and the whole text is highlighted, since there are no old runs to
        // compare with.
        QTest::newRow("not a block object") << QStringLiteral("[1, 2]")
                                            << QStringLiteral("Тихий сад ждал") << QString() << QString();
        QTest::newRow("content is not a list") << QStringLiteral(R"({"content":"Тихий сад ждал"})")
                                               << QStringLiteral("Тихий сад ждал") << QString() << QString();
        QTest::newRow("not JSON at all") << QStringLiteral("{") << QStringLiteral("Тихий сад ждал")
                                         << QString() << QString();
    }
    void formattingChanges()
    {
        QFETCH(QString, beforeJson);
        QFETCH(QString, changed);
        QFETCH(QString, lead);
        QFETCH(QString, tail);
        // The runs join to "Тихий сад ждал", the same as the old text passed below, so what can
        // differ is their marks. Against plainJson that is the bold on the middle run.
        const MorvaneBlock current = block({ MorvaneTextRun(QStringLiteral("Тихий ")),
            MorvaneTextRun(QStringLiteral("сад"), { QStringLiteral("bold") }),
            MorvaneTextRun(QStringLiteral(" ждал")) });
        const BlockChangeExcerpt excerpt
            = blockChangeExcerpt(QStringLiteral("Тихий сад ждал"), current, beforeJson);
        QCOMPARE(excerpt.shape, BlockChangeExcerpt::Shape::formatting);
        QCOMPARE(excerpt.label, QStringLiteral("ИЗМЕНЕНО ОФОРМЛЕНИЕ"));
        QCOMPARE(excerpt.excerpt.lead, lead);
        QCOMPARE(excerpt.excerpt.changed, changed);
        QCOMPARE(excerpt.excerpt.tail, tail);
        QVERIFY(!excerpt.excerpt.addition);
    }

    void sameTextAndLookHighlightsTheWholeText()
    {
        // Only the block's type changed: the whole text is the changed part.
        const QString json = QStringLiteral(R"({"type":"heading","content":[{"text":"Сад"}]})");
        BlockChangeExcerpt excerpt = blockChangeExcerpt(QStringLiteral("Сад"), plain(QStringLiteral("Сад")), json);
        QCOMPARE(excerpt.excerpt, (ChangeExcerpt { QString(), QStringLiteral("Сад"), QString(), false }));
        // The stored JSON still says "Сад", but both texts passed are empty, and the placeholder
        // is expected so that there is something to highlight.
        excerpt = blockChangeExcerpt(QString(), plain(QString()), json);
        QCOMPARE(excerpt.excerpt.changed, QStringLiteral("«пустой абзац»"));
    }

    void missingBlockShowsTheTextBefore()
    {
        // No current block means there is nothing to compare with, so the old text is shown whole,
        // or the placeholder when it was empty.
        BlockChangeExcerpt excerpt = blockChangeExcerpt(QStringLiteral("Был абзац"), std::nullopt, std::nullopt);
        QCOMPARE(excerpt.shape, BlockChangeExcerpt::Shape::beforeOnly);
        QCOMPARE(excerpt.excerpt.changed, QStringLiteral("Был абзац"));
        excerpt = blockChangeExcerpt(QString(), std::nullopt, std::nullopt);
        QCOMPARE(excerpt.excerpt.changed, QStringLiteral("«пустой абзац»"));
    }
};

MORVANE_TEST(TestBlockChangeExcerpt)
#include "tst_block_change_excerpt.moc"
