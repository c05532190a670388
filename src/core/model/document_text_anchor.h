// Where an anchor mark ("note:…", "edit:…") was found: the block and the range of its first
// stretch, in UTF-16 code units of the block's plain text.
#pragma once

#include <QString>

namespace morvane {

class DocumentTextAnchor
{
public:
    DocumentTextAnchor(QString blockId, int start, int end)
        : m_blockId(std::move(blockId))
        , m_start(start)
        , m_end(end)
    { }

    const QString &blockId() const { return m_blockId; }
    int start() const { return m_start; }
    int end() const { return m_end; }

    bool operator==(const DocumentTextAnchor &) const = default;

private:
    QString m_blockId;
    int m_start;
    int m_end;
};

} // namespace morvane
