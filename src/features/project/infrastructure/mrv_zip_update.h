// An archive changed where it lies instead of built anew: entries are removed, and new ones are
// deflated and put after the others, while every entry left alone keeps its bytes and its place.
// libzip then writes only what follows the first entry that changed; the bytes before it are
// taken from the earlier archive as they are, so a change near the end of a large archive costs
// the end alone.
#pragma once

#include "features/project/infrastructure/mrv_zip_archive.h"
#include "features/project/infrastructure/mrv_zip_support.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace morvane {

class MrvZipUpdate
{
public:
    enum class Earlier {
        // Only read: the changed archive is written beside it.
        kept,
        // Made for this update alone: the changed archive is written over it from the first
        // change on, so that what comes before is not copied.
        handedOver,
    };
    // Opens `earlier`. Throws MrvFormatException when it is not an archive.
    explicit MrvZipUpdate(const QByteArray &earlier, Earlier how = Earlier::kept);
    ~MrvZipUpdate();
    MrvZipUpdate(const MrvZipUpdate &) = delete;
    MrvZipUpdate &operator=(const MrvZipUpdate &) = delete;

    // The names of the earlier archive's entries (directories too), by index.
    QStringList names() const;
    void remove(qsizetype index);
    // Deflated at MrvZipArchive::kDeflateLevel; `bytes` is kept until finish(). A path already
    // there must be removed first.
    void add(const QString &path, const QByteArray &bytes);

    struct Changed
    {
        // The archive, with the room asked for ahead of it and behind it.
        QByteArray bytes;
        // How many of its first bytes are those the earlier archive begins with.
        qsizetype unchanged = 0;
    };
    // The changed archive, with `before` bytes of room ahead of it and `after` behind it, told to
    // `deflating` as the added bytes are deflated. Called once.
    Changed finish(
        qsizetype before = 0, qsizetype after = 0, const MrvZipArchive::Deflating &deflating = {});

    // What libzip reads the earlier archive from and writes the changed one to.
    struct Memory;

private:
    std::shared_ptr<Memory> m_memory;
    // Outlives the archive, whose sources add to it.
    zip_support::DeflatedCount m_deflated;
    zip *m_archive = nullptr;
};

} // namespace morvane
