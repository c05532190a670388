// What the project file's ZIP readers and writers share over libzip: failures with libzip's own
// description after a Russian lead-in, and owners of libzip handles.
#pragma once

#include <zip.h>

#include <QByteArray>
#include <QStringList>

#include <functional>

namespace morvane::zip_support {

[[noreturn]] void fail(const char *what);
// `error` belongs to the archive or source it came from, or is a local one that is freed here.
[[noreturn]] void fail(zip_error_t *error, bool local = false);

struct ArchiveDiscarder
{
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
struct SourceFreer
{
    void operator()(zip_source_t *source) const { zip_source_free(source); }
};
struct FileCloser
{
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};

// The names of the entries of `archive` (directories too), in its order; throws on failure.
QStringList entryNames(zip_t *archive);
// Adds `data` as `name` (UTF-8), taking the source over; throws on failure.
zip_uint64_t addEntry(zip_t *archive, const QByteArray &name, zip_source_t *data);
// The entry's stored data as another archive holds it, compressed: nothing is inflated or
// deflated again. `from` must stay open until `archive` is closed.
zip_source_t *compressedCopyOf(zip_t *archive, zip_t *from, zip_uint64_t index);
// How far an archive's closing has read the bytes it deflates: told each time it reads more, with
// how many there are in all.
struct DeflatedCount
{
    std::function<void(qint64 done, qint64 whole)> told;
    qint64 whole = 0;
    qint64 done = 0;
};
// A source of `bytes` (kept alive by the source) whose reading is added to `count` when it is
// given: libzip reads the bytes of a new entry as it deflates them, so what was read is what was
// deflated. `count` must outlive the archive's closing.
zip_source_t *bufferSource(zip_t *archive, const QByteArray &bytes, DeflatedCount *count = nullptr);
// Deflate at `level` (1 to 9; libzip takes 0 for its slowest level, so 0 is never asked for).
void setDeflate(zip_t *archive, zip_uint64_t index, int level);

// Everything `source` holds, read from its start, with `before` bytes of room ahead of it and
// `after` behind it.
QByteArray readSource(zip_source_t *source, qsizetype before = 0, qsizetype after = 0);

} // namespace morvane::zip_support
