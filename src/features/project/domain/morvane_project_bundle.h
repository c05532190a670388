// Every file of a project folder as relative path ("/" separators) -> bytes: what the project
// file seals and what a working folder is unpacked from. An unmodifiable value; entries keep the
// order in which they were given.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

namespace morvane {

class MorvaneProjectBundle
{
public:
    struct Entry
    {
        QString path;
        QByteArray bytes;
        bool operator==(const Entry &) const = default;
    };

    MorvaneProjectBundle() = default;
    // A later entry with a path already given replaces the earlier bytes and keeps its position.
    explicit MorvaneProjectBundle(const QList<Entry> &entries);
    MorvaneProjectBundle(std::initializer_list<Entry> entries)
        : MorvaneProjectBundle(QList<Entry>(entries))
    { }

    std::optional<QByteArray> bytesAt(const QString &path) const;
    bool contains(const QString &path) const { return m_index.contains(path); }
    const QList<Entry> &entries() const { return m_entries; }
    QStringList paths() const;
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    // Total bytes of every file.
    qint64 byteCount() const;

    // Equal when they map the same paths to the same bytes; the order does not matter, as for any
    // map (a folder read back lists its files in the file system's order).
    bool operator==(const MorvaneProjectBundle &other) const;

private:
    QList<Entry> m_entries;
    QHash<QString, qsizetype> m_index;
};

} // namespace morvane
