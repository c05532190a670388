// The pages changed since the last fixation, as the changes panel lists them and the rail's badge
// counts them: one entry per page that holds a block added or changed since, or one entry for a
// whole chapter whose pages are not known.
#pragma once

#include "core/model/morvane_block.h"
#include "features/project/domain/working_change.h"
#include "features/workspace/domain/book_pagination.h"
#include "features/workspace/domain/page_change.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace morvane {

struct WorkingPageChangesInputs
{
    QList<WorkingChange> changes;
    // The book's page numbering, the open chapter counted with its live page count.
    BookPagination pagination;
    QString openChapterId;
    // The open chapter as it stands: its pages as block ids, and its blocks.
    QList<QStringList> openPageStructure;
    QList<MorvaneBlock> openBlocks;
    // The other chapters' measured pages.
    QHash<QString, QList<QList<MorvaneBlock>>> pagePlans;
};

QList<PageChange> workingPageChanges(const WorkingPageChangesInputs &inputs);

// The page's first non-empty heading, else the first six words of its first non-empty block, else
// empty.
QString pageChangeTitle(const QStringList &pageBlockIds,
                        const QHash<QString, MorvaneBlock> &blocksById);

} // namespace morvane
