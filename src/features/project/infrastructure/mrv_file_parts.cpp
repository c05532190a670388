#include "features/project/infrastructure/mrv_file_parts.h"

#include "core/io/system_error_text.h"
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
        QStringLiteral("Не удалось прочитать файл проекта: %1").arg(russianFileError(file)));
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
    if (!opened.file->open(QIODevice::ReadOnly))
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
    content.bytes = opened.head + readExactly(*opened.file, extent - opened.head.size());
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
