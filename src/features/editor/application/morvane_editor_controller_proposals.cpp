// Proposal blocks of edit proposals: shown in the chapter, kept out of the saved text and out of
// the undo history until the author accepts them.
#include "features/editor/application/morvane_editor_controller.h"

#include "core/model/morvane_block_keys.h"
#include "core/text/white_space.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>

namespace morvane {
namespace {

const QString kProposalIdPrefix = QStringLiteral("morvane-proposal-");

// Paragraphs are separated by a blank line, which may hold white space of any kind of its own, a
// no-break space included.
QStringList proposalParagraphs(const QString &text)
{
    // The white space constant is spliced in between the brackets, so it must stay the inside of a
    // character class. "A\n \nB" is split in two, while "A\nB" stays one paragraph with a line
    // break in it.
    static const QRegularExpression kBlankLine(QStringLiteral("\\n[")
        + QString::fromUtf16(kWhiteSpaceClassBody) + QStringLiteral("]*\\n"));
    QStringList paragraphs;
    for (const QString &piece : text.split(kBlankLine)) {
        // The trimmed text is a view into the piece, so it is copied out before the list of pieces
        // goes. Pieces of white space alone are dropped.
        const QStringView trimmed = trimWhiteSpace(piece);
        if (!trimmed.isEmpty())
            paragraphs.append(trimmed.toString());
    }
    return paragraphs;
}

} // namespace

// Returns the ids of the new blocks in text order, or an empty list when nothing was inserted.
// Without afterBlockId the proposal goes to the end of the chapter; with an id that is not found
// it is not inserted at all.
QStringList MorvaneEditorController::insertProposal(
    const std::optional<QString> &afterBlockId, const QString &text, const QString &editId)
{
    const QStringList paragraphs = proposalParagraphs(text);
    if (m_disposed || paragraphs.isEmpty())
        return {};
    qsizetype index = m_blocks.size();
    if (afterBlockId) {
        index = m_blocks.indexOf(*afterBlockId);
        if (index < 0)
            return {};
        ++index;
    }
    // The edit's id in the metadata is what ties the blocks together: proposalIndices finds them
    // by it later, wherever they stand.
    const MorvaneMetadata metadata(
        Json { { std::string(MorvaneBlockKeys::kProposedByEdit), editId.toStdString() } });
    QList<MorvaneBlock> blocks;
    QStringList ids;
    for (const QString &paragraph : paragraphs) {
        blocks.append(MorvaneBlock(newBlockId(kProposalIdPrefix), MorvaneBlockType::paragraph,
            { MorvaneTextRun(paragraph) }, metadata));
        ids.append(blocks.constLast().id());
    }
    insertOutsideHistory(index, blocks);
    return ids;
}

bool MorvaneEditorController::removeProposal(const QString &editId)
{
    const QList<qsizetype> indices = proposalIndices(editId);
    if (m_disposed || indices.isEmpty())
        return false;
    // Only the edit's own blocks go: a paragraph the author put between them is text, and it
    // must not vanish without an undo step. Normally the blocks are consecutive and this is one
    // removal.
    qsizetype runEnd = indices.constLast() + 1;
    // The stretch [runStart, runEnd) is built from the back, so that a removal does not move the
    // indices still to come. For 3, 4, 7 block 7 goes first, then 3 and 4 together.
    qsizetype runStart = indices.constLast();
    // The extra pass at -1 removes the last stretch collected; with a single block it is the only
    // pass.
    for (qsizetype i = indices.size() - 2; i >= -1; --i) {
        if (i >= 0 && indices.at(i) == runStart - 1) {
            runStart = indices.at(i);
            continue;
        }
        removeOutsideHistory(runStart, runEnd - runStart);
        if (i >= 0) {
            runStart = indices.at(i);
            runEnd = runStart + 1;
        }
    }
    return true;
}

// Turns the proposal into ordinary text by taking the edit's id off its blocks, in one commit.
bool MorvaneEditorController::acceptProposal(const QString &editId)
{
    const QList<qsizetype> indices = proposalIndices(editId);
    if (refusesEdits() || indices.isEmpty())
        return false;
    const qsizetype first = indices.constFirst();
    const qsizetype last = indices.constLast();
    QList<MorvaneBlock> accepted;
    // The whole range is rebuilt, blocks between the proposal's own included, because a commit
    // replaces consecutive blocks; their number stays the same.
    for (qsizetype i = first; i <= last; ++i) {
        const MorvaneBlock &block = m_blocks.at(i);
        accepted.append(
            block.withMetadata(block.metadata().without(MorvaneBlockKeys::kProposedByEdit)));
    }
    return commit(first, accepted.size(), accepted,
        MorvaneEditorSelection::caret(accepted.constFirst().id(), 0), true);
}

std::optional<QString> MorvaneEditorController::proposalOf(const QString &blockId) const
{
    const qsizetype index = m_blocks.indexOf(blockId);
    if (index < 0)
        return std::nullopt;
    // An empty id stands for a block that is no proposal.
    const QString editId = MorvaneBlockKeys::proposalEditId(m_blocks.at(index));
    return editId.isEmpty() ? std::nullopt : std::optional(editId);
}

QStringList MorvaneEditorController::proposalIds() const
{
    QStringList ids;
    // A chapter without proposals is answered from the count, without a walk through its blocks.
    if (m_blocks.proposalCount() == 0)
        return ids;
    for (const MorvaneBlock &block : m_blocks.blocks()) {
        const QString editId = MorvaneBlockKeys::proposalEditId(block);
        if (!editId.isEmpty() && !ids.contains(editId))
            ids.append(editId);
    }
    return ids;
}

std::optional<QString> MorvaneEditorController::firstProposalBlockId(const QString &editId) const
{
    const QList<qsizetype> indices = proposalIndices(editId);
    if (indices.isEmpty())
        return std::nullopt;
    return m_blocks.at(indices.constFirst()).id();
}

// The indices come in ascending order, which removeProposal and acceptProposal rely on when they
// take the first and the last. They hold only until the block list changes.
QList<qsizetype> MorvaneEditorController::proposalIndices(const QString &editId) const
{
    QList<qsizetype> indices;
    // An empty id must not get through: ordinary blocks have an empty one too, so all of them
    // would match and removeProposal would take the author's text.
    if (m_blocks.proposalCount() == 0 || editId.isEmpty())
        return indices;
    for (qsizetype i = 0; i < m_blocks.size(); ++i) {
        if (MorvaneBlockKeys::proposalEditId(m_blocks.at(i)) == editId)
            indices.append(i);
    }
    return indices;
}

} // namespace morvane
