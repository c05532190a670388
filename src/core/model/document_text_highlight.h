// A coloured range laid over the text by a publisher (spelling, characters); it is shown only and
// never enters the chapter.
#pragma once

#include <QString>

namespace morvane {

class DocumentTextHighlight
{
public:
    DocumentTextHighlight(QString id, QString blockId, int start, int end, QString kind)
        : m_id(std::move(id))
        , m_blockId(std::move(blockId))
        , m_start(start)
        , m_end(end)
        , m_kind(std::move(kind))
    { }

    // Chosen by the publisher; the spell checker uses its diagnostic id.
    const QString &id() const { return m_id; }
    const QString &blockId() const { return m_blockId; }
    int start() const { return m_start; }
    // Exclusive.
    int end() const { return m_end; }
    // "spelling" or "character".
    const QString &kind() const { return m_kind; }

    bool operator==(const DocumentTextHighlight &) const = default;

private:
    QString m_id;
    QString m_blockId;
    int m_start;
    int m_end;
    QString m_kind;
};

} // namespace morvane
