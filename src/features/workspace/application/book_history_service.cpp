/*
 * Builds a history service over the book's project and routes its chapter restores through the
 * book session, translating the session's true-or-false result into a future that succeeds or
 * fails.
 */
#include "features/workspace/application/book_history_service.h"

#include "core/base/delivered_to.h"
#include "core/base/morvane_exception.h"
#include "features/history/application/project_history_service.h"
#include "features/workspace/application/book_session.h"

#include <QPointer>

namespace morvane {
namespace {

// Shown when the session is gone or gave no error of its own.
const QString kNotRestored = QStringLiteral("Не удалось восстановить главу.");

} // namespace

std::unique_ptr<ProjectHistoryService> makeBookHistoryService(BookSession &book,
                                                              ProjectRepository &repository)
{
    auto service = std::make_unique<ProjectHistoryService>(book.project(), repository);
    // A guarded pointer, because the service stores the restorer and calls it later.
    QPointer<BookSession> session(&book);
    service->setChapterRestorer([session](const QString &chapterId, const QString &snapshotId) {
        // Called inside the service's own step, which turns a throw into the future's failure.
        if (!session)
            throw MorvaneException(kNotRestored);
        return deliveredTo(session, session->restoreChapter(chapterId, snapshotId))
            .andThen([session](bool done) {
                // A plain false would otherwise end as a successful future, so it is thrown.
                if (!done) {
                    throw MorvaneException(session->lastError().value_or(kNotRestored));
                }
            });
    });
    return service;
}

} // namespace morvane
