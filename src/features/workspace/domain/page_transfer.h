// Moving one page of a chapter to the end of another chapter, computed without reading or writing
// anything: the book session checks the request here, then stores both chapters in one write.
#pragma once

#include "core/base/morvane_exception.h"
#include "core/model/morvane_document.h"

#include <QString>
#include <QStringList>

namespace morvane {

// A request that cannot be carried out; the message tells the author (or the agent) why.
MORVANE_DECLARE_EXCEPTION(PageTransferException, MorvaneException)

class PageTransfer
{
public:
    PageTransfer(MorvaneDocument source, MorvaneDocument target, QStringList movedBlockIds)
        : m_source(std::move(source))
        , m_target(std::move(target))
        , m_movedBlockIds(std::move(movedBlockIds))
    { }

    // The source chapter without the page.
    const MorvaneDocument &source() const { return m_source; }
    // The target chapter with the page appended as a page of its own.
    const MorvaneDocument &target() const { return m_target; }
    // In their order in the source chapter; never empty.
    const QStringList &movedBlockIds() const { return m_movedBlockIds; }
    QString firstMovedBlockId() const { return m_movedBlockIds.value(0); }

    bool operator==(const PageTransfer &) const = default;

private:
    MorvaneDocument m_source;
    MorvaneDocument m_target;
    QStringList m_movedBlockIds;
};

// Takes the blocks named by `pageBlockIds` (in any order) out of `source` and appends them to
// `target`. The moved page starts a new page there, and whatever follows the page in the source
// no longer breaks before itself when it becomes the chapter's start. Throws
// PageTransferException for a request that would lose, double or mix up blocks.
PageTransfer transferPageToChapter(const MorvaneDocument &source,
    const QStringList &pageBlockIds, const MorvaneDocument &target);

} // namespace morvane
