/*
 * Hands an editor controller three lists of pending edits in turn and checks which blocks it then
 * holds. Each list is the complete set of pending edits, and the calls build on one controller, so
 * their order matters. The blocks are read back as plain strings, with the edit id in front of
 * those that stand for a proposal.
 */
#include "core/model/morvane_block_keys.h"
#include "features/edits/application/sync_edit_proposals.h"
#include "features/edits/domain/book_edit.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

namespace {

// The anchor has no default, so a call must say whether the text goes after a block or, with
// nullopt, to the chapter's end.
BookEdit append(const QString &id, const QString &text, std::optional<QString> after,
    const QString &chapterId = QStringLiteral("ch"))
{
    return BookEdit(id, chapterId, BookEditKind::append, "", text, "", UtcTime(), after);
}

MorvaneDocument proposalChapter()
{
    return MorvaneDocument(QStringLiteral("ch"), QStringLiteral("Глава"),
        { MorvaneBlock::plain("a", MorvaneBlockType::paragraph, "Первый"),
            MorvaneBlock::plain("b", MorvaneBlockType::paragraph, "Второй") });
}

// Each block's text, a proposal block as "edit-id:text".
QStringList shownProposals(const MorvaneEditorController &controller)
{
    QStringList texts;
    for (const MorvaneBlock &block : controller.blocks()) {
        const QString editId = MorvaneBlockKeys::proposalEditId(block);
        texts.append(editId.isEmpty() ? block.text() : editId + u':' + block.text());
    }
    return texts;
}

} // namespace

class TestSyncEditProposals : public QObject
{
    Q_OBJECT

private slots:
    void sync()
    {
        MorvaneEditorController controller(proposalChapter());
        // Of these five, e2 is a replace and gets no block, e4 names a block the chapter lacks and
        // lands at the end after e3, and e5 belongs to another chapter.
        const QList<BookEdit> pending {
            append("e1", "После первого", QStringLiteral("a")),
            BookEdit("e2", "ch", BookEditKind::replace, "Второй", "2", "", UtcTime()),
            append("e3", "В конце", std::nullopt),
            append("e4", "Блока нет", QStringLiteral("gone")),
            append("e5", "Другая глава", std::nullopt, QStringLiteral("other")),
        };
        syncEditProposals(QStringLiteral("ch"), controller, pending);
        QCOMPARE(shownProposals(controller),
            QStringList({ "Первый", "e1:После первого", "Второй", "e3:В конце", "e4:Блока нет" }));

        // Withdrawn proposals go; shown ones are not refreshed; nothing enters the history.
        const QList<BookEdit> later { append("e1", "Изменённый текст", QStringLiteral("a")),
            append("e3", "В конце", std::nullopt) };
        syncEditProposals(QStringLiteral("ch"), controller, later);
        QCOMPARE(shownProposals(controller),
            QStringList({ "Первый", "e1:После первого", "Второй", "e3:В конце" }));
        QCOMPARE(controller.undoCount(), 0);
        QCOMPARE(controller.documentRevision(), 0);

        // An empty list takes out the proposals still shown and leaves the chapter's own two
        // blocks.
        syncEditProposals(QStringLiteral("ch"), controller, {});
        QCOMPARE(shownProposals(controller), QStringList({ "Первый", "Второй" }));
    }
};

MORVANE_TEST(TestSyncEditProposals)
#include "tst_sync_edit_proposals.moc"
