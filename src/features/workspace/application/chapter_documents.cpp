#include "features/workspace/application/chapter_documents.h"

#include "features/editor/application/morvane_editor_controller.h"
#include "features/project/application/project_repository.h"
#include "features/project/domain/error_text.h"
#include "features/workspace/application/book_session.h"

#include <QPointer>

namespace morvane {

QList<ChapterRead> startChapterReads(BookSession &session, ProjectRepository &repository)
{
    QList<ChapterRead> reads;
    // Taken once at the start: an outline that changes meanwhile is for the next reading.
    const QList<ChapterRef> chapters = session.outline().chapters();
    reads.reserve(chapters.size());
    for (const ChapterRef &chapter : chapters) {
        if (chapter.id() == session.openChapterId() && session.documentController()) {
            reads.append({ chapter,
                QtFuture::makeReadyFuture(session.documentController()->document()) });
            continue;
        }
        QFuture<MorvaneDocument> read;
        try {
            read = repository.readChapterInBackground(session.project(), chapter.id());
        } catch (...) {
            read = QtFuture::makeExceptionalFuture<MorvaneDocument>(std::current_exception());
        }
        reads.append({ chapter, read });
    }
    return reads;
}

QFuture<ChapterDocuments> loadChapterDocuments(BookSession &session,
                                               ProjectRepository &repository, QObject *context)
{
    const QList<ChapterRead> reads = startChapterReads(session, repository);
    QList<QFuture<MorvaneDocument>> futures;
    futures.reserve(reads.size());
    for (const ChapterRead &read : reads)
        futures.append(read.document);
    QPointer<BookSession> guarded(&session);
    return QtFuture::whenAll(futures.begin(), futures.end())
        .then(context, [guarded, reads](const QList<QFuture<MorvaneDocument>> &done) {
            ChapterDocuments result;
            if (!guarded || guarded->isDisposed())
                return result;
            for (qsizetype i = 0; i < done.size(); ++i) {
                const ChapterRef &chapter = reads.at(i).chapter;
                QFuture<MorvaneDocument> read = done.at(i);
                try {
                    // A canceled read has no result and no failure: the reading was given up.
                    if (read.isCanceled() && read.resultCount() == 0) {
                        read.waitForFinished(); // rethrows a failure
                        return ChapterDocuments();
                    }
                    result.documents.append({ chapter.id(), read.result() });
                } catch (...) {
                    result.unreadable.append({ chapter, errorText(std::current_exception()) });
                }
            }
            return result;
        });
}

} // namespace morvane
