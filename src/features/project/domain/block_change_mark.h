// The margin mark of one block, derived from the working changes: how the block changed and which
// removed blocks sat right after or before it.
#pragma once

#include "features/project/domain/working_change.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace morvane {

// A block that is gone since the last fixation, with its text then.
struct RemovedBlockText
{
    QString id;
    QString text;

    friend bool operator==(const RemovedBlockText &, const RemovedBlockText &) = default;
};

class BlockChangeMark
{
public:
    BlockChangeMark(std::optional<QString> beforeJson, WorkingChangeKind kind,
        std::optional<QString> beforeText, QList<RemovedBlockText> removedAfter = {},
        QList<RemovedBlockText> removedBefore = {})
        : m_beforeJson(std::move(beforeJson))
        , m_kind(kind)
        , m_beforeText(std::move(beforeText))
        , m_removedAfter(std::move(removedAfter))
        , m_removedBefore(std::move(removedBefore))
    { }

    // The block's stored object at the last fixation, as JSON text.
    const std::optional<QString> &beforeJson() const { return m_beforeJson; }
    WorkingChangeKind kind() const { return m_kind; }
    const std::optional<QString> &beforeText() const { return m_beforeText; }
    const QList<RemovedBlockText> &removedAfter() const { return m_removedAfter; }
    const QList<RemovedBlockText> &removedBefore() const { return m_removedBefore; }
    bool hasRemovals() const { return !m_removedAfter.isEmpty() || !m_removedBefore.isEmpty(); }

    // The stored JSON takes no part: two marks that read the same to the author are equal, so
    // the margin is not repainted for a difference nobody can see.
    friend bool operator==(const BlockChangeMark &a, const BlockChangeMark &b)
    {
        return a.m_kind == b.m_kind && a.m_beforeText == b.m_beforeText
            && a.m_removedAfter == b.m_removedAfter && a.m_removedBefore == b.m_removedBefore;
    }
    friend size_t qHash(const BlockChangeMark &mark, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, int(mark.m_kind), mark.m_beforeText.value_or(QString()),
            mark.m_beforeText.has_value(), mark.m_removedAfter.size(), mark.m_removedBefore.size());
    }

private:
    std::optional<QString> m_beforeJson;
    WorkingChangeKind m_kind;
    std::optional<QString> m_beforeText;
    QList<RemovedBlockText> m_removedAfter;
    QList<RemovedBlockText> m_removedBefore;
};

} // namespace morvane
