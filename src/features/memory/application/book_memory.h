// The agent's long-term memory of one open book: short facts and the author's preferences that
// head the book context of every later run. A change shows at once (and is announced), then is
// written and packed into the project file.
#pragma once

#include "features/memory/domain/memory_entry.h"

#include <QFuture>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace morvane {

class BookMemory : public QObject
{
    Q_OBJECT

public:
    // `persist` is the workspace's forced save that packs the working folder; may be empty.
    BookMemory(std::shared_ptr<MemoryStore> store, std::function<QFuture<void>()> persist,
        QObject *parent = nullptr);

    // Reads the store once; every call gets a future of its own for that one read.
    QFuture<void> load();
    const QList<MemoryEntry> &entries() const { return m_entries; }
    std::optional<MemoryEntry> byId(const QString &id) const;
    // Both fail when the write or the packing fails, after the change was made in memory.
    QFuture<MemoryEntry> remember(const QString &text);
    QFuture<bool> forget(const QString &id);
    // The memory as the model reads it; empty without entries.
    QString asContext() const;
    void dispose();

signals:
    void changed();

private:
    QFuture<void> store();

    std::shared_ptr<MemoryStore> m_store;
    std::function<QFuture<void>()> m_persist;
    QList<MemoryEntry> m_entries;
    bool m_disposed = false;
    std::optional<QFuture<void>> m_load;
    qint64 m_counter = 0;
};

} // namespace morvane
