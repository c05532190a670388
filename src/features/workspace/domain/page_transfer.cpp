/*
 * Splits the source's blocks into the page and the rest, then builds a new version of each
 * chapter. Every check runs before the first change and ends in an exception, and the documents
 * passed in stay as they were. The last step corrects the page-break mark on the block that now
 * starts each part.
 */
#include "features/workspace/domain/page_transfer.h"

#include "core/model/morvane_block_keys.h"

#include <nlohmann/json.hpp>

#include <QSet>

namespace morvane {
namespace {

MorvaneBlock withPageBreak(const MorvaneBlock &block, bool pageBreak)
{
    const MorvaneMetadata metadata = pageBreak
        ? block.metadata().with(MorvaneBlockKeys::kPageBreakBefore, Json(true))
        : block.metadata().without(MorvaneBlockKeys::kPageBreakBefore);
    return block.withMetadata(metadata);
}

} // namespace

PageTransfer transferPageToChapter(const MorvaneDocument &source,
    const QStringList &pageBlockIds, const MorvaneDocument &target)
{
    if (source.id() == target.id())
        throw PageTransferException(QStringLiteral("Главы переноса должны отличаться."));
    if (pageBlockIds.isEmpty())
        throw PageTransferException(QStringLiteral("Страница не содержит блоков."));
    // The set drops repeats, so being smaller than the list means that an id came twice.
    const QSet<QString> wanted(pageBlockIds.cbegin(), pageBlockIds.cend());
    if (wanted.size() < pageBlockIds.size())
        throw PageTransferException(QStringLiteral("Страница содержит повторяющиеся блоки."));

    QList<MorvaneBlock> moved;
    QList<MorvaneBlock> remaining;
    for (const MorvaneBlock &block : source.blocks())
        (wanted.contains(block.id()) ? moved : remaining).append(block);
    // Three ids wanted but only two blocks collected means that one is not in the source.
    if (moved.size() < wanted.size()) {
        throw PageTransferException(
            QStringLiteral("Не все блоки страницы найдены в исходной главе."));
    }
    if (remaining.isEmpty())
        throw PageTransferException(QStringLiteral("Нельзя перенести последнюю страницу главы."));
    for (const MorvaneBlock &block : std::as_const(moved)) {
        if (target.indexOfBlock(block.id()) >= 0) {
            throw PageTransferException(
                QStringLiteral("В целевой главе уже есть блок этой страницы."));
        }
    }

    // Neither list can be empty here, as the checks above made sure, so first() has a block to
    // replace.
    remaining.first() = withPageBreak(remaining.constFirst(), false);
    // In an empty target the page opens the chapter and needs no break before it.
    moved.first() = withPageBreak(moved.constFirst(), !target.blocks().isEmpty());
    QStringList movedIds;
    for (const MorvaneBlock &block : std::as_const(moved))
        movedIds.append(block.id());
    return PageTransfer(source.withBlocks(remaining), target.withBlocks(target.blocks() + moved),
        movedIds);
}

} // namespace morvane
