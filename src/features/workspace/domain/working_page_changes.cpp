#include "features/workspace/domain/working_page_changes.h"

#include <QRegularExpression>

namespace morvane {
namespace {

constexpr int kTitleWords = 6;

} // namespace

QString pageChangeTitle(const QStringList &pageBlockIds,
                        const QHash<QString, MorvaneBlock> &blocksById)
{
    for (const QString &id : pageBlockIds) {
        const auto block = blocksById.constFind(id);
        if (block != blocksById.constEnd() && block->type() == MorvaneBlockType::heading) {
            const QString text = block->text().trimmed();
            if (!text.isEmpty())
                return text;
        }
    }
    static const QRegularExpression space(QStringLiteral("\\s+"));
    for (const QString &id : pageBlockIds) {
        const auto block = blocksById.constFind(id);
        if (block == blocksById.constEnd())
            continue;
        const QString text = block->text().trimmed();
        if (!text.isEmpty())
            return text.split(space, Qt::SkipEmptyParts).mid(0, kTitleWords).join(QLatin1Char(' '));
    }
    return {};
}

QList<PageChange> workingPageChanges(const WorkingPageChangesInputs &inputs)
{
    QList<PageChange> pages;
    for (const WorkingChange &change : inputs.changes) {
        if (!change.documentId() || change.kind() == WorkingChangeKind::deleted)
            continue;
        const QString &chapterId = *change.documentId();
        QSet<QString> touched = change.addedBlockIds();
        touched.unite(change.changedBlockIds());

        QList<QStringList> structure;
        QHash<QString, MorvaneBlock> blocksById;
        if (chapterId == inputs.openChapterId && !inputs.openPageStructure.isEmpty()) {
            structure = inputs.openPageStructure;
            for (const MorvaneBlock &block : inputs.openBlocks)
                blocksById.insert(block.id(), block);
        } else if (const auto plan = inputs.pagePlans.constFind(chapterId);
                   plan != inputs.pagePlans.constEnd()) {
            for (const QList<MorvaneBlock> &page : *plan) {
                QStringList ids;
                for (const MorvaneBlock &block : page) {
                    ids.append(block.id());
                    blocksById.insert(block.id(), block);
                }
                structure.append(ids);
            }
        }
        const int first = inputs.pagination.firstPageOf(chapterId);
        if (structure.isEmpty() || touched.isEmpty()) {
            pages.append({chapterId, change.title(), first, 0, change.title(), change.kind()});
            continue;
        }
        for (int index = 0; index < structure.size(); ++index) {
            const QStringList &page = structure.at(index);
            bool holdsTouched = false;
            bool allAdded = !page.isEmpty();
            for (const QString &id : page) {
                holdsTouched = holdsTouched || touched.contains(id);
                allAdded = allAdded && change.addedBlockIds().contains(id);
            }
            if (!holdsTouched)
                continue;
            pages.append({chapterId, change.title(), first + index, index,
                          pageChangeTitle(page, blocksById),
                          allAdded ? WorkingChangeKind::added : WorkingChangeKind::modified});
        }
    }
    return pages;
}

} // namespace morvane
