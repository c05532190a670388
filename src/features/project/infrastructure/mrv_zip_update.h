// An archive changed where it lies instead of built anew: entries are removed, and new ones are
// deflated and put after the others, while every entry left alone keeps its bytes and its place.
// libzip then writes only what follows the first entry that changed, and shares the bytes before
// it with the earlier archive, so a change near the end of a large archive costs the end alone.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <memory>

struct zip;
struct zip_source;

namespace morvane {

class MrvZipUpdate
{
public:
    // Bytes from malloc, which the update takes over (libzip frees them).
    struct Buffer
    {
        std::unique_ptr<char, decltype(&std::free)> bytes { nullptr, &std::free };
        qsizetype size = 0;

        // Throws std::bad_alloc when the memory cannot be had.
        static Buffer allocate(qsizetype size);
    };

    // Opens `earlier`; throws MrvFormatException when it is not an archive.
    explicit MrvZipUpdate(Buffer earlier);
    ~MrvZipUpdate();
    MrvZipUpdate(const MrvZipUpdate &) = delete;
    MrvZipUpdate &operator=(const MrvZipUpdate &) = delete;

    // The names of the earlier archive's entries (directories too), by index.
    QStringList names() const;
    void remove(qsizetype index);
    // Deflated at MrvZipArchive::kDeflateLevel; `bytes` is kept until finish(). A path already
    // there must be removed first.
    void add(const QString &path, const QByteArray &bytes);
    // The changed archive, with `before` bytes of room ahead of it and `after` behind it. Called
    // once.
    QByteArray finish(qsizetype before = 0, qsizetype after = 0);

private:
    zip_source *m_source = nullptr;
    zip *m_archive = nullptr;
    QList<QByteArray> m_kept;
};

} // namespace morvane
