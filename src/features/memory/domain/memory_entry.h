// One fact of the agent's long-term memory of a book, and where the entries are kept.
#pragma once

#include "core/text/utc_time.h"

#include <QFuture>
#include <QList>
#include <QString>

namespace morvane {

struct MemoryEntry
{
    // "memory-" + creation time in microseconds + "-" + a counter.
    QString id;
    // As the agent gave it, not trimmed.
    QString text;
    UtcTime createdAt;
    bool operator==(const MemoryEntry &) const = default;
};

class MemoryStore
{
public:
    virtual ~MemoryStore() = default;
    virtual QFuture<QList<MemoryEntry>> load() = 0;
    // Replaces everything stored with `entries`.
    virtual QFuture<void> save(const QList<MemoryEntry> &entries) = 0;
};

} // namespace morvane
