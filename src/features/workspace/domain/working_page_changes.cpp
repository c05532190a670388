/*
 * Turns the changes of whole chapters into entries for single pages. For each readable, undeleted
 * change it gathers the chapter's pages and blocks, from the live state for the open chapter or
 * else from a measured plan, and keeps the pages that hold a touched block. Where pages or touched
 * blocks are not known, one entry stands for the chapter. pageChangeTitle names each page from the
 * same blocks.
 */
#include "features/workspace/domain/working_page_changes.h"

#include <QStringView>

namespace morvane {
namespace {

constexpr int kTitleWords = 6;

// The first words of a text, one space between them. It reads only as far as they go: a page
// can hold a paragraph of thousands of words, and every changed page of the book asks.
QString firstWords(const QString &text, int count)
{
    QString words;
    qsizetype i = 0;
    const qsizetype size = text.size();
    while (count > 0) {
        while (i < size && text.at(i).isSpace())
            ++i;
        // Reached after the last word or its trailing spaces; stopping here keeps an empty word
        // and a stray separator out, so "  one   two " gives "one two".
        if (i == size)
            break;
        const qsizetype start = i;
        while (i < size && !text.at(i).isSpace())
            ++i;
        if (!words.isEmpty())
            words.append(QLatin1Char(' '));
        words.append(QStringView(text).sliced(start, i - start));
        --count;
    }
    return words;
}

} // namespace

// Two passes, so a heading low on the page wins over a paragraph above it. Ids without a block are
// passed over.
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
    for (const QString &id : pageBlockIds) {
        const auto block = blocksById.constFind(id);
        if (block == blocksById.constEnd())
            continue;
        const QString words = firstWords(block->text(), kTitleWords);
        if (!words.isEmpty())
            return words;
    }
    return {};
}

QList<PageChange> workingPageChanges(const WorkingPageChangesInputs &inputs)
{
    QList<PageChange> pages;
    for (const WorkingChange &change : inputs.changes) {
        // A chapter that cannot be read has no pages to open: the panel says why instead.
        if (!change.documentId() || change.kind() == WorkingChangeKind::deleted
            || change.isUnreadable())
            continue;
        const QString &chapterId = *change.documentId();
        // A copy, since unite changes the set it is called on; the change's own added ids are
        // needed unmixed below.
        QSet<QString> touched = change.addedBlockIds();
        touched.unite(change.changedBlockIds());

        QList<QStringList> structure;
        QHash<QString, MorvaneBlock> blocksById;
        // An open chapter whose live structure is still empty falls through to its measured plan,
        // if there is one.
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
        // Without pages or touched ids nothing can be matched, so the entry points at the
        // chapter's first page and keeps the change's own kind.
        if (structure.isEmpty() || touched.isEmpty()) {
            pages.append({chapterId, change.title(), first, 0, change.title(), change.kind()});
            continue;
        }
        for (int index = 0; index < structure.size(); ++index) {
            const QStringList &page = structure.at(index);
            bool holdsTouched = false;
            // A page counts as added only when each of its blocks is: with blocks a and b and only
            // a added, it is modified.
            bool allAdded = !page.isEmpty();
            for (const QString &id : page) {
                holdsTouched = holdsTouched || touched.contains(id);
                allAdded = allAdded && change.addedBlockIds().contains(id);
            }
            if (!holdsTouched)
                continue;
            // The page number runs through the book and the index through the chapter: with first
            // at 5, index 2 is page 7.
            pages.append({chapterId, change.title(), first + index, index,
                          pageChangeTitle(page, blocksById),
                          allAdded ? WorkingChangeKind::added : WorkingChangeKind::modified});
        }
    }
    return pages;
}

} // namespace morvane
