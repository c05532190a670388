#include "features/workspace/application/chapter_documents.h"

#include "features/editor/application/morvane_editor_controller.h"
#include "features/project/application/project_repository.h"
#include "features/project/domain/error_text.h"
#include "features/workspace/application/book_session.h"

#include <QPointer>
#include <QPromise>

#include <memory>

namespace morvane {
namespace {

struct Reading
{
    QPointer<BookSession> session;
    ProjectRepository *repository = nullptr;
    QPointer<QObject> context;
    // Taken once at the start: an outline that changes meanwhile is for the next reading.
    QList<ChapterRef> chapters;
    qsizetype next = 0;
    ChapterDocuments result;
    QPromise<ChapterDocuments> promise;
};

void finish(const std::shared_ptr<Reading> &reading)
{
    reading->promise.addResult(std::move(reading->result));
    reading->promise.finish();
}

void readNext(const std::shared_ptr<Reading> &reading)
{
    while (reading->next < reading->chapters.size()) {
        if (!reading->session || !reading->context || reading->session->isDisposed()) {
            reading->result = ChapterDocuments();
            finish(reading);
            return;
        }
        const ChapterRef chapter = reading->chapters.at(reading->next++);
        BookSession &session = *reading->session;
        if (chapter.id() == session.openChapterId() && session.documentController()) {
            reading->result.documents.append({chapter.id(), session.documentController()->document()});
            continue;
        }
        QFuture<MorvaneDocument> read;
        try {
            read = reading->repository->readChapterInBackground(session.project(), chapter.id());
        } catch (...) {
            read = QtFuture::makeExceptionalFuture<MorvaneDocument>(std::current_exception());
        }
        const auto take = [reading, chapter](QFuture<MorvaneDocument> done) {
            try {
                reading->result.documents.append({chapter.id(), done.result()});
            } catch (...) {
                reading->result.unreadable.append({chapter, errorText(std::current_exception())});
            }
        };
        // Chapters read from the working folder are there at once; only a read that really
        // waits goes through the event loop.
        if (read.isFinished()) {
            take(read);
            continue;
        }
        read.then(reading->context.data(), [reading, take](QFuture<MorvaneDocument> done) {
            take(done);
            readNext(reading);
        }).onCanceled(reading->context.data(), [reading] {
            reading->result = ChapterDocuments();
            finish(reading);
        });
        return;
    }
    finish(reading);
}

} // namespace

QFuture<ChapterDocuments> loadChapterDocuments(BookSession &session,
                                               ProjectRepository &repository, QObject *context)
{
    auto reading = std::make_shared<Reading>();
    reading->session = &session;
    reading->repository = &repository;
    reading->context = context;
    reading->chapters = session.outline().chapters();
    reading->promise.start();
    QFuture<ChapterDocuments> future = reading->promise.future();
    readNext(reading);
    return future;
}

} // namespace morvane
