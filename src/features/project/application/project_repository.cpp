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

QFuture<BookOutline> ProjectRepository::takeBackKeptText(const ProjectSession &, const QString &)
{
    return QtFuture::makeExceptionalFuture<BookOutline>(std::make_exception_ptr(
        MorvaneException(QStringLiteral("Вернуть текст из рабочей папки здесь нельзя."))));
}

bool ProjectRepository::projectFileMayLag(const ProjectSession &) const
{
    return true;
}

} // namespace morvane
