#include "features/project/infrastructure/mrv_file_parts.h"

#include "core/io/system_error_text.h"
#include "core/text/after_colon.h"
#include "features/project/infrastructure/mrv_container_codec.h"
#include "features/project/infrastructure/mrv_errors.h"

#include <QFile>

#include <algorithm>
#include <memory>

namespace morvane {
namespace {

[[noreturn]] void failToRead(const QFile &file)
{
    throw MorvaneException(
        afterColon(QStringLiteral("Не удалось прочитать файл проекта"), russianFileError(file)));
}

// The file, opened, with its first kSectionTableEnd bytes (or all, if fewer) read.
struct OpenedFile
{
    std::unique_ptr<QFile> file;
    qint64 size = 0;
    QByteArray head;
};

QByteArray readExactly(QFile &file, qint64 size)
{
    QByteArray bytes = file.read(size);
    if (bytes.size() != size) {
        if (file.error() != QFileDevice::NoError)
            failToRead(file);
        // Shorter than it was a moment ago: changed while being read.
        throw MrvFormatException(mrv_messages::damagedSectionTable());
    }
    return bytes;
}

OpenedFile openFile(const QString &path)
{
    OpenedFile opened;
    opened.file = std::make_unique<QFile>(path);
    if (!opened.file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        failToRead(*opened.file);
    opened.size = opened.file->size();
    opened.head = readExactly(
        *opened.file, std::min(opened.size, qint64(MrvContainerCodec::kSectionTableEnd)));
    return opened;
}

} // namespace

MrvFileParts::Content MrvFileParts::readContent(const QString &projectFile)
{
    OpenedFile opened = openFile(projectFile);
    Content content;
    content.fileSize = opened.size;
    content.formatVersion = MrvContainerCodec().formatVersionOf(opened.head);
    const qint64 extent = MrvContainerCodec::contentExtent(opened.head, opened.size);
    // Read into one buffer the size of the whole: a book's file is tens of megabytes, and every
    // fresh megabyte touched costs the system its pages.
    content.bytes = QByteArray(qsizetype(extent), Qt::Uninitialized);
    std::copy(opened.head.cbegin(), opened.head.cend(), content.bytes.begin());
    qsizetype filled = opened.head.size();
    while (filled < content.bytes.size()) {
        const qint64 got = opened.file->read(content.bytes.data() + filled, content.bytes.size() - filled);
        if (got <= 0) {
            if (opened.file->error() != QFileDevice::NoError)
                failToRead(*opened.file);
            // Shorter than it was a moment ago: changed while being read.
            throw MrvFormatException(mrv_messages::damagedSectionTable());
        }
        filled += qsizetype(got);
    }
    return content;
}

std::optional<MrvFileParts::History> MrvFileParts::readHistory(const QString &projectFile)
{
    OpenedFile opened = openFile(projectFile);
    const std::optional<qint64> start = MrvContainerCodec::historyOffset(opened.head, opened.size);
    if (!start)
        return std::nullopt;
    if (!opened.file->seek(*start))
        failToRead(*opened.file);
    return History { opened.head.left(MrvContainerCodec::kHeaderSize),
        readExactly(*opened.file, opened.size - *start) };
}

} // namespace morvane
