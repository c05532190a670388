#include "features/workspace/application/open_chapter_summary.h"

#include "core/model/morvane_block_keys.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/workspace/domain/page_titles.h"

#include <map>

namespace morvane {

OpenChapterSummary::OpenChapterSummary(QObject *parent)
    : QObject(parent)
{ }

void OpenChapterSummary::follow(MorvaneEditorController *controller)
{
    if (controller == m_controller && (controller || m_blocks.isEmpty()))
        return;
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_controller = controller;
    m_blocksRead = 0;
    readAll();
    if (!controller)
        return;
    // A typed letter names its block; a split, a join, a rewritten block and the undo of any of
    // them name the blocks they put in and those they took out for good.
    m_connections = {
        connect(controller, &MorvaneEditorController::lastChangedBlockIdChanged, this,
            [this](const QString &blockId) {
                if (!blockId.isEmpty())
                    readBlocks({ blockId });
            }),
        connect(controller, &MorvaneEditorController::blocksPutIn, this,
            &OpenChapterSummary::readBlocks),
        connect(controller, &MorvaneEditorController::blocksTakenOut, this,
            &OpenChapterSummary::forgetBlocks),
    };
}

void OpenChapterSummary::readAll()
{
    m_blocks.clear();
    m_headings.clear();
    m_words = 0;
    if (!m_controller)
        return;
    QStringList ids;
    ids.reserve(m_controller->blockCount());
    for (const MorvaneBlock &block : m_controller->blocks())
        ids.append(block.id());
    readBlocks(ids);
}

void OpenChapterSummary::readBlocks(const QStringList &blockIds)
{
    if (!m_controller)
        return;
    for (const QString &id : blockIds) {
        const qsizetype index = m_controller->indexOfBlock(id);
        Counted now;
        if (index >= 0) {
            const MorvaneBlock &block = m_controller->blockAt(index);
            ++m_blocksRead;
            if (!MorvaneBlockKeys::isProposal(block)) {
                now.words = textWordCount(block.text());
                now.heading = block.type() == MorvaneBlockType::heading;
            }
        }
        const Counted was = m_blocks.value(id);
        m_words += now.words - was.words;
        if (index < 0) {
            m_blocks.remove(id);
        } else {
            m_blocks.insert(id, now);
        }
        if (now.heading)
            m_headings.insert(id);
        else
            m_headings.remove(id);
    }
}

void OpenChapterSummary::forgetBlocks(const QStringList &blockIds)
{
    for (const QString &id : blockIds) {
        const auto found = m_blocks.constFind(id);
        if (found == m_blocks.cend())
            continue;
        m_words -= found->words;
        m_blocks.erase(found);
        m_headings.remove(id);
    }
}

QMap<int, QString> OpenChapterSummary::pageTitles(const QList<QStringList> &pages) const
{
    QMap<int, QString> titles;
    if (!m_controller || m_headings.isEmpty())
        return titles;
    // Per page, the heading that comes first among those that say something.
    std::map<int, std::pair<qsizetype, QString>> firstOnPage;
    for (const QString &id : m_headings) {
        const qsizetype index = m_controller->indexOfBlock(id);
        if (index < 0)
            continue;
        const QString trimmed = m_controller->blockAt(index).text().trimmed();
        if (trimmed.isEmpty())
            continue;
        const int page = pageOfBlock(pages, id, index);
        if (page < 0)
            continue;
        const auto found = firstOnPage.find(page);
        if (found == firstOnPage.end() || index < found->second.first)
            firstOnPage[page] = { index, trimmed };
    }
    for (const auto &[page, title] : firstOnPage)
        titles.insert(page, title.second);
    return titles;
}

int OpenChapterSummary::pageOfBlock(
    const QList<QStringList> &pages, const QString &blockId, qsizetype index) const
{
    // The pages hold the blocks in the chapter's order: the page is the last one whose first
    // block comes no later than this one. Pages no block starts on (the further pages of a
    // block taller than a page) take the place of the page before them.
    const auto firstIndexUpTo = [&](int page) -> qsizetype {
        for (; page >= 0; --page) {
            if (!pages.at(page).isEmpty())
                return m_controller->indexOfBlock(pages.at(page).constFirst());
        }
        return -1;
    };
    int low = 0;
    int high = int(pages.size()) - 1;
    int found = -1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        if (firstIndexUpTo(middle) <= index) {
            found = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    while (found >= 0 && pages.at(found).isEmpty())
        --found;
    if (found >= 0 && pages.at(found).contains(blockId))
        return found;
    // Pages measured before the latest change: looked for page by page.
    for (int page = 0; page < pages.size(); ++page) {
        if (pages.at(page).contains(blockId))
            return page;
    }
    return -1;
}

} // namespace morvane
