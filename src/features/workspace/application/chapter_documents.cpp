/*
 * Turns a whole-book reading into the documents and the unreadable chapters, handing each chapter
 * that was read back to the repository as it goes.
 */
#include "features/workspace/application/chapter_documents.h"

#include "features/project/application/project_repository.h"

namespace morvane {

Delivered<ChapterDocuments> loadChapterDocuments(
    BookSession &session, ProjectRepository &repository, QObject *context)
{
    return readWholeBook<MorvaneDocument, MorvaneDocument>(session, repository, context, {})
        .andThen([&repository](const ChapterOutcomes<MorvaneDocument> &done) {
            ChapterDocuments result;
            result.open = done.open;
            gatherChapterResults(done, result.unreadable,
                [&](const ChapterRef &chapter, const MorvaneDocument &document) {
                    // A repository that keeps chapters, as ChapterWriteWatch does, can then answer
                    // the next reading from memory.
                    repository.keepDecodedChapter(document);
                    result.documents.append({ chapter.id(), document });
                });
            return result;
        });
}

} // namespace morvane
