// What a page moved to another chapter became: the chapter it went to (now the open one) and the
// block that starts it there, so that the workspace can scroll to it.
#pragma once

#include <QString>

namespace morvane {

class PageTransferResult
{
public:
    PageTransferResult(QString targetChapterId, QString firstMovedBlockId)
        : m_targetChapterId(std::move(targetChapterId))
        , m_firstMovedBlockId(std::move(firstMovedBlockId))
    { }

    const QString &targetChapterId() const { return m_targetChapterId; }
    const QString &firstMovedBlockId() const { return m_firstMovedBlockId; }

    bool operator==(const PageTransferResult &) const = default;

private:
    QString m_targetChapterId;
    QString m_firstMovedBlockId;
};

} // namespace morvane
