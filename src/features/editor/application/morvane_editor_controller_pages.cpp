// Page operations: pages are not stored, so a page is named by the ids of its blocks in the
// current page plan, and each operation turns into one structural change of the block list.
#include "features/editor/application/morvane_editor_controller.h"

#include "core/model/morvane_block_keys.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace morvane {
namespace {

const QString kPageIdPrefix = QStringLiteral("morvane-page-");

} // namespace

std::optional<QString> MorvaneEditorController::createPageAfter(const QStringList &pageBlockIds)
{
    if (pageBlockIds.isEmpty())
        return std::nullopt;
    const qsizetype last = m_blocks.indexOf(pageBlockIds.constLast());
    if (last < 0)
        return std::nullopt;
    const MorvaneBlock pageStart(newBlockId(kPageIdPrefix), MorvaneBlockType::paragraph,
        { MorvaneTextRun() },
        MorvaneMetadata(Json { { std::string(MorvaneBlockKeys::kPageBreakBefore), true } }));
    if (!commit(last + 1, 0, { pageStart }, MorvaneEditorSelection::caret(pageStart.id(), 0),
            true))
        return std::nullopt;
    return pageStart.id();
}

bool MorvaneEditorController::deletePage(const QStringList &pageBlockIds)
{
    if (refusesEdits() || pageBlockIds.isEmpty())
        return false;
    QList<qsizetype> indices;
    for (const QString &id : pageBlockIds) {
        const qsizetype index = m_blocks.indexOf(id);
        if (index < 0)
            return false;
        if (!indices.contains(index))
            indices.append(index);
    }
    if (indices.size() >= m_blocks.size())
        return false;
    std::sort(indices.begin(), indices.end());
    const qsizetype first = indices.constFirst();
    const qsizetype last = indices.constLast();
    // A page's blocks are consecutive; should the list skip a block, that block stays.
    QList<MorvaneBlock> kept;
    for (qsizetype i = first, next = 0; i <= last; ++i) {
        if (next < indices.size() && indices.at(next) == i)
            ++next;
        else
            kept.append(m_blocks.at(i));
    }
    const MorvaneBlock &caretBlock = !kept.isEmpty() ? kept.constFirst()
        : last + 1 < m_blocks.size()                 ? m_blocks.at(last + 1)
                                                     : m_blocks.at(first - 1);
    return commit(first, last - first + 1, kept,
        MorvaneEditorSelection::caret(caretBlock.id(), 0), true);
}

void MorvaneEditorController::movePage(const QList<QStringList> &pages, int from, int to)
{
    if (refusesEdits() || from < 0 || to < 0 || from >= pages.size() || to >= pages.size()
        || from == to)
        return;
    QList<QStringList> order = pages;
    order.insert(to, order.takeAt(from));
    QList<MorvaneBlock> blocks;
    blocks.reserve(m_blocks.size());
    for (const QStringList &page : std::as_const(order)) {
        for (const QString &id : page) {
            const qsizetype index = m_blocks.indexOf(id);
            if (index >= 0)
                blocks.append(m_blocks.at(index));
        }
    }
    // Pages that leave blocks out (or name one twice) would lose or double text.
    if (blocks.size() != m_blocks.size())
        return;
    QSet<QString> distinct;
    for (const MorvaneBlock &block : std::as_const(blocks))
        distinct.insert(block.id());
    if (distinct.size() != blocks.size())
        return;
    const auto selectionAfter = m_selection
        ? m_selection
        : std::optional(MorvaneEditorSelection::caret(blocks.constFirst().id(), 0));
    commit(0, m_blocks.size(), blocks, selectionAfter, true);
}

} // namespace morvane
