/*
 * Checks how the edits proposed for a chapter become before, inserted and after texts of a block.
 * The tests build a block from run notation, filter the edits through candidates, hand the
 * survivors to forBlock and check what comes back. The edit id in a run's mark, as in [edit:e1],
 * ties an edit to its place in the text.
 */
#include "editor_fixtures.h"
#include "features/editor/domain/edit_projections.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

BookEdit edit(const QString &id, BookEditKind kind, const QString &replacement,
    const QString &chapterId = QStringLiteral("ch"), std::optional<QString> anchor = std::nullopt)
{
    return BookEdit(id, chapterId, kind, QString(), replacement, QStringLiteral("Так лучше"),
        UtcTime(), anchor);
}

// Writes a projection as id{before|inserted|after}, with a blank between projections, so that one
// comparison checks both order and content.
QString describe(const QList<VirtualEditProjection> &projections)
{
    QStringList parts;
    for (const VirtualEditProjection &p : projections)
        parts.append(p.editId + u'{' + p.projection.before + u'|' + p.projection.inserted + u'|'
            + p.projection.after + u'}');
    return parts.join(u' ');
}

} // namespace

class TestEditProjections : public QObject
{
    Q_OBJECT

private slots:
    // The range goes from the first marked run to the end of the last, so the unmarked " и "
    // between them is replaced too.
    void anchorSplitByUnmarkedRunsIsOneRange()
    {
        const MorvaneBlock block = paragraph(QStringLiteral("b"),
            QStringLiteral("Утро |тихое[edit:e1]| и |ясное[edit:e1]|, а день"));
        const QList<BookEdit> edits { edit("e1", BookEditKind::replace, "Пасмурное утро") };
        QCOMPARE(describe(EditProjections::forBlock(block, EditProjections::candidates(edits, "ch"))),
            QStringLiteral("e1{Утро |Пасмурное утро|, а день}"));
    }

    void projectionsInAnchorOrder()
    {
        const MorvaneBlock block = paragraph(
            QStringLiteral("b"), QStringLiteral("Он |ушёл[edit:e2]| рано, |не[edit:e1]| прощаясь"));
        // e1 is listed first, but e2 comes out first because its mark stands earlier in the text.
        // Each projection starts from the unedited block, so e2's still shows "не".
        const QList<BookEdit> edits { edit("e1", BookEditKind::delete_, ""),
            edit("e2", BookEditKind::insert, " тихо") };
        QCOMPARE(describe(EditProjections::forBlock(block, EditProjections::candidates(edits, "ch"))),
            QStringLiteral("e2{Он ушёл| тихо| рано, не прощаясь} e1{Он ушёл рано, || прощаясь}"));
    }

    void onlyPendingProposalsOfThisChapterThatAreNotAppends()
    {
        const MorvaneBlock block = paragraph(QStringLiteral("b"),
            QStringLiteral("Он |ушёл[edit:e1,edit:e2,edit:e3]"));
        // e1 drops out as an append and e2 for its chapter; e4 passes the filter, but the block
        // has no mark for it, so nothing is projected.
        const QList<BookEdit> edits { edit("e1", BookEditKind::append, "Новый абзац"),
            edit("e2", BookEditKind::replace, "убежал", QStringLiteral("other")),
            edit("e4", BookEditKind::replace, "пришёл") };
        const QList<BookEdit> candidates = EditProjections::candidates(edits, "ch");
        QCOMPARE(candidates.size(), 1);
        QVERIFY(EditProjections::forBlock(block, candidates).isEmpty());
        QVERIFY(EditProjections::forBlocks({ block }, candidates).isEmpty());
        QVERIFY(EditProjections::forBlocks({ block }, {}).isEmpty());
    }
};

MORVANE_TEST(TestEditProjections)
#include "tst_edit_projections.moc"
