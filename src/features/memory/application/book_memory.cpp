/*
 * Keeps the book's entries as a list in memory and mirrors each change to the store. A change
 * replaces the list, emits changed(), then saves the whole list and runs the persist hook, so
 * listeners hear of it before it is written. load() replaces the list with what was read, so it
 * belongs before the first change.
 */
#include "features/memory/application/book_memory.h"

#include "core/base/background.h"
#include "core/base/delivered_to.h"
#include "core/base/future_coroutine.h"

#include <QStringList>

namespace morvane {

BookMemory::BookMemory(
    std::shared_ptr<MemoryStore> store, std::function<QFuture<void>()> persist, QObject *parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_persist(std::move(persist))
{
}

QFuture<void> BookMemory::load()
{
    // The first call starts the read and keeps its future; later calls wait on the same one, so a
    // failed read is not tried again.
    if (!m_load) {
        m_load
            = deliveredTo(this, m_store->load()).andThen([this](const QList<MemoryEntry> &entries) {
                  // The read may finish after dispose(); the list then stays as it was.
                  if (m_disposed)
                      return;
                  m_entries = entries;
                  emit changed();
              });
    }
    return deliveredTo(this, *m_load);
}

std::optional<MemoryEntry> BookMemory::byId(const QString &id) const
{
    for (const MemoryEntry &entry : m_entries) {
        if (entry.id == id)
            return entry;
    }
    return std::nullopt;
}

QFuture<void> BookMemory::store()
{
    // The file must be written before the hook packs the folder, or the pack would miss the
    // change.
    co_await awaitOn(this, m_store->save(m_entries));
    if (m_persist)
        co_await awaitOn(this, m_persist());
}

QFuture<MemoryEntry> BookMemory::remember(const QString &text)
{
    // The counter keeps ids apart within one microsecond: "memory-500-0", then "memory-500-1".
    const MemoryEntry entry { QStringLiteral("memory-%1-%2").arg(systemMicrosecondsNow()).arg(m_counter++),
        text, UtcTime::now() };
    m_entries = QList<MemoryEntry>(m_entries) << entry;
    emit changed();
    co_await awaitOn(this, store());
    co_return entry;
}

QFuture<bool> BookMemory::forget(const QString &id)
{
    if (!byId(id))
        co_return false;
    QList<MemoryEntry> kept;
    for (const MemoryEntry &entry : m_entries) {
        if (entry.id != id)
            kept.append(entry);
    }
    m_entries = kept;
    emit changed();
    co_await awaitOn(this, store());
    co_return true;
}

QString BookMemory::asContext() const
{
    if (m_entries.isEmpty())
        return {};
    QStringList lines { QStringLiteral("Память о книге (записана вами ранее):") };
    for (const MemoryEntry &entry : m_entries)
        lines.append(QStringLiteral("- [") + entry.id + QStringLiteral("] ") + entry.text);
    return lines.join(u'\n');
}

void BookMemory::dispose()
{
    m_disposed = true;
    disconnect(this, nullptr, nullptr, nullptr);
}

} // namespace morvane
