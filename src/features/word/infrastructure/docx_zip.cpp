#include "features/word/infrastructure/docx_zip.h"

#include "core/base/worker_pools.h"
#include "core/io/zip_library.h"
#include "core/io/zip_reader.h"
#include "core/text/after_colon.h"
#include "features/word/domain/word_exceptions.h"
#include "features/word/domain/word_messages.h"

#include <zip.h>

#include <memory>

namespace morvane {
namespace {

struct ZipDeleter
{
    void operator()(zip_t *archive) const { zip_discard(archive); }
    void operator()(zip_source_t *source) const { zip_source_free(source); }
};

template <typename T> using ZipPtr = std::unique_ptr<T, ZipDeleter>;

[[noreturn]] void refuseWith(const QString &message)
{
    throw WordFormatException(message);
}

// Writing into memory fails only when memory runs out; the author learns that the file was not
// made, with libzip's reason.
[[noreturn]] void buildFailure(zip_error_t *error)
{
    if (zip_error_code_zip(error) == ZIP_ER_CANCELLED)
        throw WordExportException(word_messages::stoppedByQuit());
    throw WordExportException(afterColon(QStringLiteral("Не удалось собрать документ Word"),
        QString::fromUtf8(zip_error_strerror(error))));
}

// Why a file that is no ZIP archive cannot be imported. Word keeps a password-protected
// document, and the documents of its old format, in a compound file of its own; the author can
// do something about those, so they are named.
QString notArchiveReason(const QByteArray &bytes)
{
    static const QByteArray compoundSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (!bytes.startsWith(compoundSignature))
        return word_messages::notWordDocument();
    // The streams are named in the compound file's directory, in UTF-16.
    const auto holdsStream = [&bytes](QStringView name) {
        const QByteArray utf16(reinterpret_cast<const char *>(name.utf16()), name.size() * 2);
        return bytes.contains(utf16);
    };
    if (holdsStream(u"EncryptedPackage"))
        return word_messages::passwordProtected();
    if (holdsStream(u"WordDocument"))
        return word_messages::legacyWordFormat();
    return word_messages::notWordDocument();
}

} // namespace

QByteArray DocxZip::build(const QList<Part> &parts)
{
    readyZipLibrary();
    zip_error_t error;
    zip_error_init(&error);
    ZipPtr<zip_source_t> target(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!target)
        buildFailure(&error);
    ZipPtr<zip_t> archive(zip_open_from_source(target.get(), ZIP_TRUNCATE, &error));
    if (!archive)
        buildFailure(&error);
    zip_source_keep(target.get()); // read back after zip_close, which frees the archive's hold
    // A quitting program does not wait for a document nobody will see.
    zip_register_cancel_callback_with_state(
        archive.get(), [](zip_t *, void *) { return workersClosing() ? 1 : 0; }, nullptr, nullptr);

    for (const Part &part : parts) {
        // libzip copies nothing: `parts` keeps the bytes alive until zip_close.
        zip_source_t *data = zip_source_buffer(
            archive.get(), part.bytes.constData(), zip_uint64_t(part.bytes.size()), 0);
        const QByteArray name = part.name.toUtf8();
        const zip_int64_t index
            = data ? zip_file_add(archive.get(), name.constData(), data, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            zip_source_free(data);
            buildFailure(zip_get_error(archive.get()));
        }
        zip_set_file_compression(archive.get(), zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
    }
    if (zip_close(archive.get()) != 0)
        buildFailure(zip_get_error(archive.get()));
    archive.release();

    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(target.get(), &stat) != 0 || zip_source_open(target.get()) != 0)
        buildFailure(zip_source_error(target.get()));
    QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
    const zip_int64_t read = zip_source_read(target.get(), bytes.data(), stat.size);
    zip_source_close(target.get());
    if (read < 0 || zip_uint64_t(read) != stat.size)
        buildFailure(zip_source_error(target.get()));
    return bytes;
}

ZipReader DocxZip::open(const QByteArray &archiveBytes, const ZipReadLimits &limits)
{
    try {
        ZipReader archive = ZipReader::fromBytes(archiveBytes, limits);
        if (archive.entryCount() <= 0) // an empty file opens as an empty archive
            refuseWith(word_messages::notWordDocument());
        return archive;
    } catch (const ZipReadException &error) {
        refuse(error, archiveBytes);
    }
}

void DocxZip::refuse(const ZipReadException &error, const QByteArray &archiveBytes)
{
    switch (error.refusal()) {
    case ZipRefusal::notArchive:
        refuseWith(notArchiveReason(archiveBytes));
    case ZipRefusal::damaged:
        refuseWith(word_messages::notWordDocument());
    case ZipRefusal::tooManyEntries:
        refuseWith(word_messages::tooManyParts());
    case ZipRefusal::tooLarge:
        break;
    }
    refuseWith(word_messages::tooLarge());
}

QHash<QString, QByteArray> DocxZip::read(
    const QByteArray &archiveBytes, const QStringList &wanted, const ZipReadLimits &limits)
{
    ZipReader archive = open(archiveBytes, limits);
    try {
        QHash<QString, QByteArray> parts;
        for (const QString &name : wanted) {
            if (const std::optional<ZipReader::Entry> entry = archive.find(name))
                parts.insert(name, archive.read(*entry));
        }
        return parts;
    } catch (const ZipReadException &error) {
        refuse(error, archiveBytes);
    }
}

} // namespace morvane
