#include "features/project/infrastructure/mrv_zip_support.h"

#include "features/project/infrastructure/mrv_errors.h"

#include <QString>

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
