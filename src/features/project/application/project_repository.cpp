#include "features/project/application/project_repository.h"

#include "core/base/morvane_exception.h"

namespace morvane {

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
