#include "features/project/infrastructure/mrv_zip_support.h"

#include "features/project/infrastructure/mrv_errors.h"

#include <QString>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace morvane::zip_support {

void fail(const char *what)
{
    throw MrvFormatException(
        QStringLiteral("Архив внутри проекта повреждён: ") + QString::fromUtf8(what));
}

void fail(zip_error_t *error, bool local)
{
    const QByteArray text = zip_error_strerror(error);
    if (local)
        zip_error_fini(error);
    fail(text.constData());
}

QStringList entryNames(zip_t *archive)
{
    QStringList names;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    names.reserve(qsizetype(count));
    for (zip_int64_t index = 0; index < count; ++index) {
        const char *name = zip_get_name(archive, zip_uint64_t(index), ZIP_FL_ENC_RAW);
        if (!name)
            fail(zip_get_error(archive));
        names.append(QString::fromUtf8(name));
    }
    return names;
}

zip_uint64_t addEntry(zip_t *archive, const QByteArray &name, zip_source_t *data)
{
    if (!data)
        fail(zip_get_error(archive));
    const zip_int64_t index = zip_file_add(archive, name.constData(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(data);
        fail(zip_get_error(archive));
    }
    return zip_uint64_t(index);
}

zip_source_t *compressedCopyOf(zip_t *archive, zip_t *from, zip_uint64_t index)
{
    // With the compressed flag the source reports the stored method, sizes and CRC, and libzip
    // writes its bytes as they are.
    return zip_source_zip(archive, from, index, ZIP_FL_COMPRESSED, 0, 0);
}

namespace {

struct CountedBuffer
{
    QByteArray bytes;
    DeflatedCount *count;
    // As libzip's own buffer source stamps an entry: with the time the source was made.
    time_t made = time(nullptr);
    zip_uint64_t at = 0;
    zip_error_t error {};
};

zip_int64_t countedBufferCommand(
    void *state, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto *buffer = static_cast<CountedBuffer *>(state);
    const auto size = zip_uint64_t(buffer->bytes.size());
    switch (command) {
    case ZIP_SOURCE_OPEN:
        buffer->at = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const zip_uint64_t read = std::min(length, size - buffer->at);
        std::memcpy(data, buffer->bytes.constData() + buffer->at, read);
        buffer->at += read;
        if (buffer->count && read > 0) {
            buffer->count->done += qint64(read);
            if (buffer->count->told)
                buffer->count->told(buffer->count->done, buffer->count->whole);
        }
        return zip_int64_t(read);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *stat = static_cast<zip_stat_t *>(data);
        zip_stat_init(stat);
        stat->mtime = buffer->made;
        stat->size = size;
        stat->comp_size = size;
        stat->comp_method = ZIP_CM_STORE;
        stat->encryption_method = ZIP_EM_NONE;
        stat->valid = ZIP_STAT_MTIME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD
            | ZIP_STAT_ENCRYPTION_METHOD;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_SEEK: {
        const zip_int64_t to
            = zip_source_seek_compute_offset(buffer->at, size, data, length, &buffer->error);
        if (to < 0)
            return -1;
        buffer->at = zip_uint64_t(to);
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return zip_int64_t(buffer->at);
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&buffer->error, data, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&buffer->error);
        delete buffer;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
            ZIP_SOURCE_STAT, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
            ZIP_SOURCE_SUPPORTS, -1);
    default:
        zip_error_set(&buffer->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace

zip_source_t *bufferSource(zip_t *archive, const QByteArray &bytes, DeflatedCount *count)
{
    auto *buffer = new CountedBuffer { bytes, count };
    zip_error_init(&buffer->error);
    zip_source_t *source = zip_source_function(archive, &countedBufferCommand, buffer);
    if (!source) {
        zip_error_fini(&buffer->error);
        delete buffer;
    }
    return source;
}

void setDeflate(zip_t *archive, zip_uint64_t index, int level)
{
    if (zip_set_file_compression(archive, index, ZIP_CM_DEFLATE, zip_uint32_t(level)) != 0)
        fail(zip_get_error(archive));
}

QByteArray readSource(zip_source_t *source, qsizetype before, qsizetype after)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(source, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        fail(zip_source_error(source));
    QByteArray bytes(before + qsizetype(stat.size) + after, Qt::Uninitialized);
    if (zip_source_open(source) != 0)
        fail(zip_source_error(source));
    const zip_int64_t read = zip_source_read(source, bytes.data() + before, stat.size);
    zip_source_close(source);
    if (read < 0 || zip_uint64_t(read) != stat.size)
        fail(zip_source_error(source));
    return bytes;
}

} // namespace morvane::zip_support
