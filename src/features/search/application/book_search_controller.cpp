/*
 * Keeps one search result in step with the query and the book's text. Query changes and chapter
 * edits both lead through one single-shot timer to runSearch, which asks the index and emits
 * changed. initialize fills the index from documents prepared on a worker, while m_loading marks
 * the time when edits need special care. The ids and titles recorded per chapter let syncOutline
 * find what has left the book or been renamed. After dispose, late timers and loads change
 * nothing.
 */
#include "features/search/application/book_search_controller.h"

#include "core/base/background.h"
#include "core/base/delivered_to.h"
#include "core/base/morvane_exception.h"
#include "core/text/white_space.h"
#include "features/search/domain/book_search_index.h"

namespace morvane {

BookSearchController::BookSearchController(BookSearchIndex &index, QObject *parent)
    : QObject(parent)
    , m_index(index)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &BookSearchController::runSearch);
}

void BookSearchController::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    m_timer.stop();
    // A blank query drops the result at once; the timer is already stopped, so no pending search
    // can fill it again.
    if (trimWhiteSpace(m_query).isEmpty()) {
        m_result = {};
        emit changed();
        return;
    }
    // Listeners hear of the new query now, while m_result still belongs to the previous one until
    // the timer fires.
    emit changed();
    m_timer.start(kDebounce);
}

void BookSearchController::runSearch()
{
    if (m_disposed)
        return;
    m_result = m_index.search(m_query, kResultLimit);
    emit changed();
}

// A burst of changes in one turn of the event loop gives one search.
void BookSearchController::scheduleImmediateRun()
{
    m_timer.stop();
    m_timer.start(0);
}

// Searches afresh instead of reading m_result, which was cut at kResultLimit and may lag behind
// the query by the debounce.
QList<BookSearchMatch> BookSearchController::allMatches() const
{
    if (trimWhiteSpace(m_query).isEmpty())
        return {};
    return m_index.search(m_query, kReplaceAllLimit).matches;
}

QFuture<void> BookSearchController::initialize(Loader loader)
{
    if (m_disposed || m_loading)
        return QtFuture::makeReadyFuture();
    m_loading = true;
    m_error.reset();
    emit changed();
    QFuture<QList<MorvaneDocument>> loading;
    try {
        loading = loader();
    } catch (...) {
        // A loader that throws at once becomes a failed future, so both kinds of failure end in
        // the handlers below and m_loading is reset there.
        loading = QtFuture::makeExceptionalFuture<QList<MorvaneDocument>>(std::current_exception());
    }
    // Lowering the whole book's text takes a long novel hundreds of milliseconds: a worker does
    // it, and only the finished index is taken in here. It is a lowered one: the index is built
    // as a book is shown, and the window's first frames come first.
    struct Loaded
    {
        QList<MorvaneDocument> documents;
        std::shared_ptr<BookSearchIndex> index;
    };
    return deliveredTo(this, loading)
        .andThen([build = m_index.builder()](const QList<MorvaneDocument> &documents) {
            return runLowPriorityWorker(QStringLiteral("morvane-search-index"),
                [build, documents] { return Loaded { documents, build(documents) }; });
        })
        .andThen([this](QFuture<Loaded> done) {
            if (m_disposed)
                return;
            try {
                // result() rethrows a failure of the load or the build before adopt is reached, so
                // the index keeps its former content.
                const Loaded loaded = done.result();
                const QList<MorvaneDocument> &documents = loaded.documents;
                m_index.adopt(*loaded.index);
                m_knownIds.clear();
                m_titles.clear();
                for (const MorvaneDocument &document : documents)
                    record(document);
                // Chapters replaced during the load are newer than the loaded documents, so they
                // go in after adopt, which would otherwise overwrite them.
                for (const MorvaneDocument &newer : std::as_const(m_arrivedWhileLoading)) {
                    m_index.replaceChapter(newer);
                    record(newer);
                }
                m_arrivedWhileLoading.clear();
                m_timer.stop();
                runSearch();
            } catch (const MorvaneException &failure) {
                m_error = failure.message();
                m_result = {};
            } catch (const std::exception &failure) {
                m_error = QString::fromUtf8(failure.what());
                m_result = {};
            }
            m_arrivedWhileLoading.clear();
            m_loading = false;
            emit changed();
        });
}

void BookSearchController::record(const MorvaneDocument &document)
{
    m_knownIds.insert(document.id());
    m_titles.insert(document.id(), document.title());
}

void BookSearchController::replaceChapter(const MorvaneDocument &document)
{
    if (m_disposed)
        return;
    // Kept for replay and also written to the current index below, so searches during the load, or
    // after a failed one, find the new text.
    if (m_loading)
        m_arrivedWhileLoading.insert(document.id(), document);
    m_index.replaceChapter(document);
    record(document);
    if (!trimWhiteSpace(m_query).isEmpty())
        scheduleImmediateRun();
}

// Returns false with the index untouched during a load, since adopt would discard the edit and,
// unlike replaceChapter, nothing here is kept for replay.
bool BookSearchController::replaceBlockText(
    const QString &chapterId, const QString &blockId, const QString &text)
{
    if (m_disposed || m_loading || !m_index.replaceBlockText(chapterId, blockId, text))
        return false;
    // Each edit restarts the full delay, so steady typing puts the search off until a pause.
    if (!trimWhiteSpace(m_query).isEmpty())
        m_timer.start(kDebounce);
    return true;
}

bool BookSearchController::replaceBlocks(const QString &chapterId, const QStringList &takenOut,
    const QList<BookSearchIndex::PutInBlock> &putIn, const BookSearchIndex::PreviousBlock &previous)
{
    if (m_disposed || m_loading || !m_index.replaceBlocks(chapterId, takenOut, putIn, previous))
        return false;
    if (!trimWhiteSpace(m_query).isEmpty())
        m_timer.start(kDebounce);
    return true;
}

void BookSearchController::syncOutline(const QList<ChapterRef> &chapters)
{
    if (m_disposed)
        return;
    QHash<QString, QString> outline;
    for (const ChapterRef &chapter : chapters)
        outline.insert(chapter.id(), chapter.title());
    bool changedSomething = false;
    // Walks a copy, because the body removes ids from m_knownIds.
    for (const QString &id : QSet<QString>(m_knownIds)) {
        if (outline.contains(id))
            continue;
        m_index.removeChapter(id);
        m_titles.remove(id);
        m_knownIds.remove(id);
        changedSomething = true;
    }
    for (const ChapterRef &chapter : chapters) {
        m_knownIds.insert(chapter.id());
        // With "One" recorded for A, an outline of A "One" and B "Two" skips A and updates B,
        // whose missing title reads as empty.
        if (m_titles.value(chapter.id()) == chapter.title())
            continue;
        m_index.updateChapterTitle(chapter.id(), chapter.title());
        m_titles.insert(chapter.id(), chapter.title());
        changedSomething = true;
    }
    if (changedSomething && !trimWhiteSpace(m_query).isEmpty())
        scheduleImmediateRun();
}

void BookSearchController::dispose()
{
    // The flag comes into play when a load is still running: its continuation sees it and leaves
    // the index alone.
    m_disposed = true;
    m_timer.stop();
    blockSignals(true);
}

} // namespace morvane
