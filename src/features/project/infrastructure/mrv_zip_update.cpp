#include "features/project/infrastructure/mrv_zip_update.h"

#include "features/project/infrastructure/mrv_zip_archive.h"
#include "features/project/infrastructure/mrv_zip_support.h"

#include "core/io/zip_library.h"

#include <algorithm>
#include <cstring>

namespace morvane {

using zip_support::fail;

// libzip's own buffer source would take the earlier archive over and free it, while the caller
// still needs it (the last archive stays the base of the next change until a save succeeds), so
// it would have to be handed a copy. This source reads the earlier archive where it lies and
// writes the changed one into a buffer of its own, which is handed out as it is.
struct MrvZipUpdate::Memory
{
    QByteArray earlier;
    const bool handedOver;
    // Once the earlier archive has become the start of the changed one: reads see its bytes up
    // to where the writing began, and no further.
    bool writingOverEarlier = false;
    // What reads see: the earlier archive, and once a write is committed, the changed one.
    const char *readable = nullptr;
    qsizetype readableSize = 0;
    qsizetype readAt = 0;

    // The changed archive behind `before` bytes of room.
    QByteArray written;
    qsizetype before = 0;
    qsizetype writeAt = 0;
    qsizetype writtenSize = 0;
    qsizetype unchanged = 0;
    bool committed = false;

    zip_error_t error;

    Memory(const QByteArray &bytes, bool handedOver)
        : earlier(bytes)
        , handedOver(handedOver)
        , readable(earlier.constData())
        , readableSize(earlier.size())
    {
        zip_error_init(&error);
    }
    ~Memory() { zip_error_fini(&error); }

    void beginWrite(qsizetype keep)
    {
        unchanged = keep;
        if (handedOver && before == 0 && !committed) {
            written = std::move(earlier);
            written.resize(keep);
            writingOverEarlier = true;
            readableSize = keep;
            writeAt = keep;
            writtenSize = keep;
            return;
        }
        written = QByteArray();
        // Room for an archive somewhat larger than the earlier one without moving it.
        written.reserve(before + std::max(earlier.size(), keep) + 64 * 1024);
        written.resize(before + keep);
        std::memcpy(written.data() + before, earlier.constData(), size_t(keep));
        writeAt = keep;
        writtenSize = keep;
    }

    zip_int64_t write(const void *data, zip_uint64_t length)
    {
        const qsizetype end = writeAt + qsizetype(length);
        if (end > writtenSize) {
            written.resize(before + end);
            writtenSize = end;
        }
        std::memcpy(written.data() + before + writeAt, data, size_t(length));
        writeAt = end;
        return zip_int64_t(length);
    }

    zip_int64_t seek(qsizetype &at, qsizetype size, void *data, zip_uint64_t length)
    {
        const zip_int64_t to = zip_source_seek_compute_offset(
            zip_uint64_t(at), zip_uint64_t(size), data, length, &error);
        if (to < 0)
            return -1;
        at = qsizetype(to);
        return 0;
    }

    zip_int64_t command(void *data, zip_uint64_t length, zip_source_cmd_t command)
    {
        switch (command) {
        case ZIP_SOURCE_OPEN:
            readAt = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            const qsizetype count = std::min(qsizetype(length), readableSize - readAt);
            if (count <= 0)
                return 0;
            std::memcpy(data, (writingOverEarlier ? written.constData() : readable) + readAt,
                size_t(count));
            readAt += count;
            return count;
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            if (length < sizeof(zip_stat_t)) {
                zip_error_set(&error, ZIP_ER_INVAL, 0);
                return -1;
            }
            auto *stat = static_cast<zip_stat_t *>(data);
            zip_stat_init(stat);
            stat->size = zip_uint64_t(readableSize);
            stat->comp_size = stat->size;
            stat->comp_method = ZIP_CM_STORE;
            stat->encryption_method = ZIP_EM_NONE;
            stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD
                | ZIP_STAT_ENCRYPTION_METHOD;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error, data, length);
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_SEEK:
            return seek(readAt, readableSize, data, length);
        case ZIP_SOURCE_TELL:
            return readAt;
        case ZIP_SOURCE_BEGIN_WRITE:
            beginWrite(0);
            return 0;
        case ZIP_SOURCE_BEGIN_WRITE_CLONING:
            if (length > zip_uint64_t(earlier.size())) {
                zip_error_set(&error, ZIP_ER_INVAL, 0);
                return -1;
            }
            beginWrite(qsizetype(length));
            return 0;
        case ZIP_SOURCE_WRITE:
            return write(data, length);
        case ZIP_SOURCE_SEEK_WRITE:
            return seek(writeAt, writtenSize, data, length);
        case ZIP_SOURCE_TELL_WRITE:
            return writeAt;
        case ZIP_SOURCE_COMMIT_WRITE:
            writingOverEarlier = false;
            committed = true;
            readable = written.constData() + before;
            readableSize = writtenSize;
            return 0;
        case ZIP_SOURCE_ROLLBACK_WRITE:
            // What was written over the earlier archive leaves nothing to read.
            if (writingOverEarlier)
                readableSize = 0;
            writingOverEarlier = false;
            written = QByteArray();
            writtenSize = 0;
            return 0;
        case ZIP_SOURCE_REMOVE:
            // Nothing is left in the archive: libzip writes no bytes at all for it.
            committed = true;
            unchanged = 0;
            written = QByteArray(before, '\0');
            writtenSize = 0;
            readable = written.constData() + before;
            readableSize = 0;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_BEGIN_WRITE,
                ZIP_SOURCE_BEGIN_WRITE_CLONING, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
                ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE,
                ZIP_SOURCE_REMOVE, ZIP_SOURCE_SUPPORTS, zip_source_cmd_t(-1));
        default:
            zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }
};

namespace {

zip_int64_t memoryCommand(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    return static_cast<MrvZipUpdate::Memory *>(state)->command(data, length, command);
}

} // namespace

MrvZipUpdate::MrvZipUpdate(const QByteArray &earlier, Earlier how)
    : m_memory(std::make_shared<Memory>(earlier, how == Earlier::handedOver))
{
    readyZipLibrary();
    zip_error_t error;
    zip_error_init(&error);
    // The memory outlives the source: it is this object's, and libzip's handles go first.
    zip_source_t *source = zip_source_function_create(&memoryCommand, m_memory.get(), &error);
    if (!source)
        fail(&error, true);
    m_archive = zip_open_from_source(source, 0, &error);
    if (!m_archive) {
        zip_source_free(source);
        fail(&error, true);
    }
}

MrvZipUpdate::~MrvZipUpdate()
{
    if (m_archive)
        zip_discard(m_archive);
}

QStringList MrvZipUpdate::names() const
{
    return zip_support::entryNames(m_archive);
}

void MrvZipUpdate::remove(qsizetype index)
{
    if (zip_delete(m_archive, zip_uint64_t(index)) != 0)
        fail(zip_get_error(m_archive));
}

void MrvZipUpdate::add(const QString &path, const QByteArray &bytes)
{
    m_deflated.whole += bytes.size();
    zip_source_t *data = zip_support::bufferSource(m_archive, bytes, &m_deflated);
    zip_support::setDeflate(m_archive, zip_support::addEntry(m_archive, path.toUtf8(), data),
        MrvZipArchive::kDeflateLevel);
}

MrvZipUpdate::Changed MrvZipUpdate::finish(
    qsizetype before, qsizetype after, const MrvZipArchive::Deflating &deflating)
{
    m_deflated.told = deflating;
    Memory &memory = *m_memory;
    memory.before = before;
    if (zip_close(m_archive) != 0)
        fail(zip_get_error(m_archive));
    // zip_close has freed the archive and its source.
    m_archive = nullptr;
    if (!memory.committed) {
        // Nothing changed: libzip wrote nothing, and the archive is the earlier one.
        memory.beginWrite(memory.earlier.size());
    }
    QByteArray bytes = std::move(memory.written);
    bytes.resize(before + memory.writtenSize + after);
    return { std::move(bytes), memory.unchanged };
}

} // namespace morvane
