#include "features/project/infrastructure/mrv_zip_update.h"

#include "features/project/infrastructure/mrv_zip_archive.h"
#include "features/project/infrastructure/mrv_zip_support.h"

#include <new>

namespace morvane {

using zip_support::fail;

MrvZipUpdate::Buffer MrvZipUpdate::Buffer::allocate(qsizetype size)
{
    Buffer buffer;
    buffer.bytes.reset(static_cast<char *>(std::malloc(size_t(std::max<qsizetype>(size, 1)))));
    if (!buffer.bytes)
        throw std::bad_alloc();
    buffer.size = size;
    return buffer;
}

MrvZipUpdate::MrvZipUpdate(Buffer earlier)
{
    zip_error_t error;
    zip_error_init(&error);
    // libzip owns the bytes from here: the archive it writes shares the unchanged beginning with
    // them, so they must live as long as the result, and libzip's own copy would cost a copy.
    m_source = zip_source_buffer_create(earlier.bytes.get(), zip_uint64_t(earlier.size), 1, &error);
    if (!m_source)
        fail(&error, true);
    earlier.bytes.release();
    m_archive = zip_open_from_source(m_source, 0, &error);
    if (!m_archive) {
        zip_source_free(m_source);
        m_source = nullptr;
        fail(&error, true);
    }
    // Kept past zip_close, to read the result from.
    zip_source_keep(m_source);
}

MrvZipUpdate::~MrvZipUpdate()
{
    if (m_archive)
        zip_discard(m_archive);
    if (m_source)
        zip_source_free(m_source);
}

QStringList MrvZipUpdate::names() const
{
    QStringList names;
    const zip_int64_t count = zip_get_num_entries(m_archive, 0);
    names.reserve(qsizetype(count));
    for (zip_int64_t index = 0; index < count; ++index) {
        const char *name = zip_get_name(m_archive, zip_uint64_t(index), ZIP_FL_ENC_RAW);
        if (!name)
            fail(zip_get_error(m_archive));
        names.append(QString::fromUtf8(name));
    }
    return names;
}

void MrvZipUpdate::remove(qsizetype index)
{
    if (zip_delete(m_archive, zip_uint64_t(index)) != 0)
        fail(zip_get_error(m_archive));
}

void MrvZipUpdate::add(const QString &path, const QByteArray &bytes)
{
    m_kept.append(bytes);
    zip_source_t *data
        = zip_source_buffer(m_archive, m_kept.last().constData(), zip_uint64_t(bytes.size()), 0);
    zip_support::setDeflate(m_archive, zip_support::addEntry(m_archive, path.toUtf8(), data),
        MrvZipArchive::kDeflateLevel);
}

QByteArray MrvZipUpdate::finish(qsizetype before, qsizetype after)
{
    if (zip_close(m_archive) != 0)
        fail(zip_get_error(m_archive));
    m_archive = nullptr;
    return zip_support::readSource(m_source, before, after);
}

} // namespace morvane
