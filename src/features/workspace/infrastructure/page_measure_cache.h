// The user's store of chapters' page measurements, kept between runs so that reopening a book
// shapes only the chapters that changed. An entry is the number of blocks that start on each page
// of one chapter, filed under the chapter's measurement key (page_measure_key.h): no text of the
// book is kept, and the key says nothing of it. What a caller may rely on:
// - A missing, damaged, foreign or half-written entry is simply not found: the chapter is
//   measured again, never given pages that are not its own.
// - Entries are written whole or not at all (a temporary file renamed into place), from any
//   thread, by any number of processes at once; a failed write costs only a later measurement.
// - The folder stays within its size limit: trim() removes the entries used longest ago.
// The object is a plain value (a folder and a limit), safe to copy into workers.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace morvane {

class PageMeasureCache
{
public:
    // Room for the pages of some sixteen thousand chapters.
    static constexpr qint64 kDefaultLimitBytes = 64 * 1024 * 1024;
    // An entry is a small file, but takes a whole block of the disk: the limit counts blocks.
    static constexpr qint64 kBlockBytes = 4096;
    // More pages than any chapter has: an entry claiming more is damaged.
    static constexpr qint64 kMostPages = 1 << 22;

    explicit PageMeasureCache(QString folder, qint64 limitBytes = kDefaultLimitBytes);
    // The folder "page-measurements" in the user's cache location.
    static PageMeasureCache standard();

    const QString &folder() const { return m_folder; }

    // The blocks starting on each page, as stored under `key`; none when nothing sound is.
    // Finding an entry marks it as used now.
    std::optional<QList<int>> find(const QByteArray &key) const;
    // False when the entry could not be written.
    bool store(const QByteArray &key, const QList<int> &pageSizes) const;
    // Removes the entries used longest ago until the folder holds at most three quarters of its
    // limit, when it holds more than the limit; leftovers of interrupted writes go too.
    void trim() const;

private:
    QString pathOf(const QByteArray &key) const;

    QString m_folder;
    qint64 m_limitBytes;
};

} // namespace morvane
