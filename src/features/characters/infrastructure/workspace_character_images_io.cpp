/*
 * Reads, writes and deletes the portrait and thumbnail files of characters. Relative paths first
 * go through resolve, which checks their shape and then their place on disk; only the absolute
 * path that comes out reaches a file operation. Reads run in a worker of their own, while writes
 * and deletes go through the ProjectWriteQueue of the working folder. The tasks capture copies of
 * the paths and bytes, so they do not depend on this object staying alive.
 */
#include "features/characters/infrastructure/workspace_character_images_io.h"

#include "core/base/background.h"
#include "core/io/atomic_file.h"
#include "core/io/safe_path.h"
#include "features/project/infrastructure/project_write_queue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace morvane {
namespace {

// The pattern in isPortraitPath spells out the same folder, so the two have to change together.
const QString kImagesFolder = QStringLiteral("assets/characters");

// "assets/characters/<char id>/<img id>.png" or "…-thumb.png", and nothing else.
bool isPortraitPath(const QString &relativePath)
{
    // The image id is matched lazily so that the suffix falls into its own group:
    // "img-a1-thumb.png" gives the id "img-a1", not "img-a1-thumb". The pattern fixes the outline;
    // isWellFormedCastId then judges each id.
    static const QRegularExpression shape(QStringLiteral(
        "^assets/characters/(char-[0-9a-z][0-9a-z-]*)/(img-[0-9a-z][0-9a-z-]*?)(-thumb)?\\.png$"));
    const QRegularExpressionMatch match = shape.match(relativePath);
    return match.hasMatch() && isWellFormedCastId(match.captured(1), u"char-")
        && isWellFormedCastId(match.captured(2), u"img-");
}

// Also refuses a path that only resolves inside the folder on paper: a link on the way out of
// it (a character folder that is a symbolic link, say) is not followed.
std::optional<QString> resolve(const QString &workingFolder, const QString &relativePath)
{
    if (!isPortraitPath(relativePath))
        return std::nullopt;
    const auto file = resolveInsideRoot(workingFolder, relativePath);
    if (!file)
        return std::nullopt;
    const QString images = QDir(workingFolder).filePath(kImagesFolder);
    const QString canonicalImages = QDir(images).canonicalPath();
    // canonicalPath is empty for a folder that does not exist. That is normal before the first
    // portrait of a character, whose folder write creates later, so an empty result does not
    // refuse the path.
    if (!canonicalImages.isEmpty()) {
        const QString parent = QFileInfo(*file).dir().canonicalPath();
        // The added slash keeps a sibling such as "assets/characters-old" from passing as the
        // images folder by its prefix.
        if (!parent.isEmpty() && !parent.startsWith(canonicalImages + u'/'))
            return std::nullopt;
    }
    return file;
}

} // namespace

WorkspaceCharacterImages::WorkspaceCharacterImages(QString workingFolder)
    : m_workingFolder(std::move(workingFolder))
{ }

std::optional<QString> WorkspaceCharacterImages::fileOf(const QString &relativePath) const
{
    return resolve(m_workingFolder, relativePath);
}

QFuture<std::optional<QByteArray>> WorkspaceCharacterImages::read(const QString &relativePath) const
{
    const auto file = fileOf(relativePath);
    // A refused path gives a finished future with no value, the same answer as a file that cannot
    // be opened or read; callers cannot tell these apart.
    if (!file)
        return QtFuture::makeReadyFuture(std::optional<QByteArray>());
    return runWorker(QStringLiteral("morvane-portrait-read"), [path = *file] {
        QFile input(path);
        if (!input.open(QIODevice::ReadOnly))
            return std::optional<QByteArray>();
        QByteArray bytes = input.readAll();
        // readAll returns whatever it got before an error, so the error state is checked to keep a
        // partial picture from passing as a whole one.
        if (input.error() != QFileDevice::NoError)
            return std::optional<QByteArray>();
        return std::optional<QByteArray>(std::move(bytes));
    });
}

QFuture<CharacterImage> WorkspaceCharacterImages::write(UtcTime addedAt, const QString &characterId,
    const QString &imageId, const QByteArray &portrait, const QByteArray &thumbnail) const
{
    const auto portraitPath = characterPortraitPath(characterId, imageId);
    const auto thumbnailPath = characterThumbnailPath(characterId, imageId);
    // Both paths are derived and resolved before anything is queued, so a bad id leaves the disk
    // untouched.
    const auto portraitFile = portraitPath ? fileOf(*portraitPath) : std::nullopt;
    const auto thumbnailFile = thumbnailPath ? fileOf(*thumbnailPath) : std::nullopt;
    if (!portraitFile || !thumbnailFile) {
        // The failure travels in the future, like those of the queued write, so a caller handles
        // both in one place.
        return QtFuture::makeExceptionalFuture<CharacterImage>(std::make_exception_ptr(
            UnsafePathException(QStringLiteral("Недопустимый путь портрета."))));
    }
    // The image keeps the relative paths; the absolute ones are used only by the write task.
    const CharacterImage image(imageId, *portraitPath, *thumbnailPath, addedAt);
    ProjectWriteQueue &queue = ProjectWriteQueue::of(m_workingFolder);
    QFuture<void> written = queue.enqueue(QStringLiteral("morvane-portrait-write"),
        [portraitFile = *portraitFile, thumbnailFile = *thumbnailFile, portrait, thumbnail] {
            // mkpath also succeeds when the folder is already there, so later portraits of the
            // character take the same route.
            if (!QDir().mkpath(QFileInfo(portraitFile).path())) {
                throw FileWriteException(
                    QStringLiteral("Не удалось создать папку портретов персонажа."));
            }
            writeFileAtomically(portraitFile, portrait);
            // The portrait is already on disk at this point. If the thumbnail fails, the portrait
            // is removed and the original exception is thrown on, so the caller learns the real
            // cause. A failure of the portrait itself comes before any thumbnail is written.
            try {
                writeFileAtomically(thumbnailFile, thumbnail);
            } catch (...) {
                QFile::remove(portraitFile);
                throw;
            }
        });
    // The queue ends its writes on the thread it lives on, the window's: the image goes on there.
    return deliveredTo(&queue, written).andThen([image] { return image; });
}

QFuture<void> WorkspaceCharacterImages::remove(
    const QString &characterId, const CharacterImage &image) const
{
    // An image whose paths do not follow from its own ids and this character's is not deleted, and
    // the call still ends as a success. This keeps a record from naming another character's files.
    if (!hasDerivedImagePaths(characterId, image))
        return QtFuture::makeReadyFuture();
    QStringList files;
    for (const QString &path : { image.path(), image.thumbnailPath() }) {
        if (const auto file = fileOf(path))
            files.append(*file);
    }
    return ProjectWriteQueue::of(m_workingFolder)
        .enqueue(QStringLiteral("morvane-portrait-delete"), [files] {
            // The result of each removal is ignored, so a file that is already gone neither fails
            // the call nor stops the other one from being deleted.
            for (const QString &file : files)
                QFile::remove(file);
        });
}

std::optional<WorkspaceCharacterImages> createWorkspaceCharacterImages(const QString &workingFolder)
{
    // An empty folder would make the portrait paths relative to the process's current directory.
    if (workingFolder.isEmpty())
        return std::nullopt;
    return WorkspaceCharacterImages(workingFolder);
}

} // namespace morvane
