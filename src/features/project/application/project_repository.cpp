/*
 * These are the answers a repository gives when it overrides nothing: the undecoded readings are
 * built on the decoded ones, and optional abilities report themselves absent.
 */
#include "features/project/application/project_repository.h"

#include "core/base/delivered_to.h"
#include "core/base/morvane_exception.h"

#include <QCoreApplication>

namespace morvane {

QFuture<ChapterFile> ProjectRepository::readChapterFileInBackground(
    const ProjectSession &session, const QString &chapterId)
{
    return deliveredTo(QCoreApplication::instance(), readChapterInBackground(session, chapterId))
        .andThen(&ChapterFile::ofDocument)
        .future();
}

std::function<MorvaneDocument()> ProjectRepository::chapterReader(
    const ProjectSession &, const QString &)
{
    return {};
}

std::function<ChapterFile()> ProjectRepository::chapterFileReader(
    const ProjectSession &session, const QString &chapterId)
{
    std::function<MorvaneDocument()> reader = chapterReader(session, chapterId);
    // An absent reader has to stay absent: wrapped in the lambda it would look usable, so the
    // caller would not turn to the future, and calling it would throw std::bad_function_call.
    if (!reader)
        return {};
    return [reader = std::move(reader)] { return ChapterFile::ofDocument(reader()); };
}

QFuture<BookOutline> ProjectRepository::takeBackKeptText(const ProjectSession &, const QString &)
{
    // The refusal travels inside the future, so a caller meets it where it handles any failed
    // change.
    return QtFuture::makeExceptionalFuture<BookOutline>(std::make_exception_ptr(
        MorvaneException(QStringLiteral("Вернуть текст из рабочей папки здесь нельзя."))));
}

bool ProjectRepository::projectFileMayLag(const ProjectSession &) const
{
    return true;
}

} // namespace morvane
