/*
 * Turns libgit2's last error into an exception and formats it for logs. libgit2 keeps that error
 * per thread, so read it on the failing thread before further libgit2 calls.
 */
#include "features/history/infrastructure/git_engine_exception.h"

#include <git2.h>

namespace morvane {

GitEngineException GitEngineException::fromLastLibGit2Error()
{
    const git_error *error = git_error_last();
    const QString text = error && error->message ? QString::fromUtf8(error->message)
                                                 : QStringLiteral("неизвестная ошибка");
    return GitEngineException(QStringLiteral("libgit2: ") + text);
}

QString GitEngineException::describe() const
{
    return QStringLiteral("GitEngineException: ") + message();
}

} // namespace morvane
