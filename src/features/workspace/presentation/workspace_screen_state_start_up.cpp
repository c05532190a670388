// The start-up of the state of an open book's screen: the outline read, the pages of the whole book
// counted, the reveal once the screen laid the book out, and the loads held back until then.
#include "features/workspace/presentation/workspace_screen_state.h"

#include "core/base/background.h"
#include "core/base/delivered_to.h"
#include "core/base/log.h"
#include "features/history/application/project_history_service.h"
#include "features/project/application/project_open_progress.h"
#include "features/workspace/application/book_page_plans.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/workspace_pagination.h"
#include "features/workspace/domain/workspace_messages.h"
#include "features/workspace/presentation/book_readings_sync.h"

#include <QPromise>
#include <QSet>
#include <QTimer>

namespace morvane {

void WorkspaceScreenState::startUp()
{
    if (!m_book)
        return;
    if (m_inputs.progress)
        m_inputs.progress->report(ProjectOpenStage::chapters);
    deliveredTo(this, m_book->loadOutline()).andThen([this] {
        // Counting the words of a long history takes every core it can get: it waits until the
        // book is on screen.
        deferUntilShown([this] { m_readings->loadStatisticsHistory(historyService()); });
        if (m_inputs.progress)
            m_inputs.progress->report(ProjectOpenStage::pages);
        // The outline just took its turn (the structure follows it); setting every chapter's
        // reading and planning on its way, a moment per chapter in a long book, takes the next.
        // A timer, not a posted call: a call posted now would run straight after this turn's
        // other posted events, before the window handled its input and timers in between.
        QTimer::singleShot(1, Qt::PreciseTimer, this, [this] { measureBookForReveal(); });
    });
}

namespace {

// Chapters on either side of the open one that are decoded before the book is shown: the canvas
// draws the open chapter's neighbours around it from the first frame.
constexpr int kNeighboursShownFirst = 2;

} // namespace

void WorkspaceScreenState::measureBookForReveal()
{
    const int generation = ++m_measurementGeneration;
    const PageGeometry geometry = m_project.pageSetup().geometry();
    const DocumentAppearance appearance = m_project.documentAppearance();
    const QList<ChapterRef> &chapters = m_book->outline().chapters();
    qsizetype open = 0;
    while (open < chapters.size() && chapters.at(open).id() != m_book->openChapterId())
        ++open;
    QSet<QString> shownFirst;
    for (qsizetype i = open - kNeighboursShownFirst; i <= open + kNeighboursShownFirst; ++i) {
        if (i >= 0 && i < chapters.size())
            shownFirst.insert(chapters.at(i).id());
    }
    deliveredTo(this,
        readBookForReveal(*m_book, *m_inputs.repository, appearance, geometry, this,
            PageMeasureCache::standard(), std::move(shownFirst)))
        .andThen([this, generation, geometry, appearance](MeasuredBook measured) {
            // A measurement asked for since (a new page setup) shows the book itself.
            if (generation == m_measurementGeneration) {
                for (const auto &[chapter, reason] : measured.chapters.unreadable) {
                    if (m_hooks.notice)
                        m_hooks.notice(
                            workspace_messages::chapterUnreadable(chapter.title(), reason));
                }
                qCInfo(lcWorkspace).noquote()
                    << QStringLiteral("Главы книги сосчитаны: %1 мс от начала, %2 из %3 "
                                      "прочитаны целиком")
                           .arg(m_sinceCreated.elapsed())
                           .arg(measured.chapters.documents.size())
                           .arg(measured.pages.counts.size());
                m_pagination->setPageLook(geometry, appearance);
                if (measured.complete)
                    m_readings->setChapterDocuments(measured.chapters);
                m_pagination->setMeasured(
                    std::move(measured.pages.counts), std::move(measured.pages.plans));
                if (measured.complete)
                    setBookRead();
            }
            m_prepared = true;
            scheduleReveal();
        });
}

QFuture<void> WorkspaceScreenState::measureBookPagination()
{
    return measureBook(true);
}

QFuture<void> WorkspaceScreenState::measureBook(bool tellUnreadable)
{
    if (!m_book)
        return QtFuture::makeReadyFuture();
    const int generation = ++m_measurementGeneration;
    const PageGeometry geometry = m_project.pageSetup().geometry();
    const DocumentAppearance appearance = m_project.documentAppearance();
    return deliveredTo(this,
        readAndPlanBook(*m_book, *m_inputs.repository, appearance, geometry, this,
            PageMeasureCache::standard()))
        .andThen([this, generation, geometry, appearance, tellUnreadable](MeasuredBook measured) {
                if (generation != m_measurementGeneration)
                    return;
                // A chapter that cannot be read keeps one empty page; the author hears which one
                // and goes on with the others.
                for (const auto &[chapter, reason] : measured.chapters.unreadable) {
                    if (tellUnreadable && m_hooks.notice)
                        m_hooks.notice(
                            workspace_messages::chapterUnreadable(chapter.title(), reason));
                }
                qCInfo(lcWorkspace).noquote()
                    << QStringLiteral("Главы книги прочитаны и размечены: %1 мс от начала, %2 глав")
                           .arg(m_sinceCreated.elapsed())
                           .arg(measured.chapters.documents.size());
                m_readings->setChapterDocuments(measured.chapters);
                m_pagination->setPageLook(geometry, appearance);
                m_pagination->setMeasured(
                    std::move(measured.pages.counts), std::move(measured.pages.plans));
                setBookRead();
            });
}

void WorkspaceScreenState::setBookRead()
{
    if (m_bookRead)
        return;
    m_bookRead = true;
    emit bookRead();
}

void WorkspaceScreenState::setLaidOut()
{
    m_laidOut = true;
    scheduleReveal();
}

void WorkspaceScreenState::scheduleReveal()
{
    if (m_revealed || m_revealScheduled || !m_prepared || !m_laidOut)
        return;
    m_revealScheduled = true;
    // Two frames: the frame that laid the chapter out is drawn behind the cover first.
    afterNextFrame(this, [this] { afterNextFrame(this, [this] { reveal(); }); });
}

void WorkspaceScreenState::reveal()
{
    m_revealed = true;
    qCInfo(lcWorkspace).noquote()
        << QStringLiteral("Книга показана через %1 мс").arg(m_sinceCreated.elapsed());
    if (m_inputs.progress)
        m_inputs.progress->finish();
    // The chapters not decoded for the reveal are read once the revealed frame is drawn, ahead
    // of the loads that waited for the reveal, in a turn of their own.
    if (!m_bookRead)
        afterNextFrame(this, [this] { measureBook(false); });
    afterNextFrame(this, [this] { runDeferredLoads(); });
    emit revealed();
}

void WorkspaceScreenState::runDeferredLoads()
{
    // One load a turn: on a long novel each sets a whole-book reading on its way, and together
    // they held the window for tens of milliseconds.
    if (!hasDeferredLoads())
        return;
    const std::function<void()> load = takeDeferredLoad();
    load();
    afterNextFrame(this, [this] { runDeferredLoads(); });
}

QFuture<void> WorkspaceScreenState::whenRevealed()
{
    if (m_revealed)
        return QtFuture::makeReadyFuture();
    return QtFuture::connect(this, &WorkspaceScreenState::revealed);
}

QFuture<void> WorkspaceScreenState::whenBookReadAndDrawn()
{
    // Setting every chapter's reading on its way takes a turn of its own on a long novel: what can
    // wait for the book to be read waits for a frame to be drawn too.
    QFuture<void> read = m_bookRead ? QtFuture::makeReadyFuture()
                                    : QtFuture::connect(this, &WorkspaceScreenState::bookRead);
    return deliveredTo(this, read)
        .andThen([this] {
                auto drawn = std::make_shared<QPromise<void>>();
                drawn->start();
                afterNextFrame(this, [drawn] { drawn->finish(); });
                return drawn->future();
            });
}

void WorkspaceScreenState::deferUntilShown(std::function<void()> load)
{
    m_deferred.append(std::move(load));
}

std::function<void()> WorkspaceScreenState::takeDeferredLoad()
{
    return m_deferred.isEmpty() ? std::function<void()>() : m_deferred.takeFirst();
}

} // namespace morvane
