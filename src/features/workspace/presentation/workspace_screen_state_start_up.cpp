// The start-up of the state of an open book's screen, in the order it happens: the outline read,
// the pages of the whole book counted, the reveal once the screen laid the book out behind its
// cover and that frame was drawn, then the chapters not yet read and the loads held back.
#include "features/workspace/presentation/workspace_screen_state.h"

#include "core/base/background.h"
#include "core/base/delivered_to.h"
#include "core/base/future_coroutine.h"
#include "core/base/log.h"
#include "features/history/application/project_history_service.h"
#include "features/project/application/project_open_progress.h"
#include "features/project/domain/chapter_unreadable.h"
#include "features/project/domain/error_text.h"
#include "features/workspace/application/book_page_plans.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/workspace_pagination.h"
#include "features/workspace/domain/workspace_messages.h"
#include "features/workspace/presentation/book_readings_sync.h"

#include <QSet>

#include <limits>
#include <utility>

namespace morvane {

QFuture<void> WorkspaceScreenState::startUp()
{
    if (!m_book)
        co_return;
    // A step that fails leaves the book unshown: whoever shows it says why, in the cover's place.
    std::optional<QString> failure;
    try {
        co_await awaitOn(this, startUpSteps());
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (failure)
        failStartUp(*failure);
}

QFuture<void> WorkspaceScreenState::startUpSteps()
{
    // 1. The outline. Counting the words of a long history takes every core it can get: it waits
    // until the book is on screen.
    if (m_inputs.progress)
        m_inputs.progress->report(ProjectOpenStage::chapters);
    co_await awaitOn(this, m_book->loadOutline());
    deferUntilShown([this] { m_readings->loadStatisticsHistory(historyService()); });
    if (m_inputs.progress)
        m_inputs.progress->report(ProjectOpenStage::pages);

    // 2. The structure takes the outline's turn; setting every chapter's reading on its way, a
    // moment per chapter in a long book, takes the window's next one, after its input and timers.
    co_await awaitOn(this, nextWindowTurn(this));

    // 3. The pages of the chapters on screen first, and the count of every other.
    co_await awaitOn(this, measureBookForReveal());
    m_prepared = true;

    // 4. The screen lays the open chapter out behind its cover, waits for the frame that draws it,
    // and then places the structure beside it (setLaidOut); it may have done so already.
    co_await awaitOn(this, m_laidOut.delivered());

    // 5. The frame that placed the structure is drawn behind the cover; the next one shows it.
    co_await awaitOn(this, frameDrawn());
    co_await awaitOn(this, frameDrawn());
    reveal();

    // 6. Once the revealed frame is drawn: the chapters not decoded for the reveal, then the loads
    // that waited for the reveal, one a frame, since on a long novel each sets a whole-book reading
    // on its way. A load held back after this runs at once.
    co_await awaitOn(this, frameDrawn());
    if (!m_bookRead)
        measureBook(false);
    while (hasDeferredLoads()) {
        co_await awaitOn(this, frameDrawn());
        if (const std::function<void()> load = takeDeferredLoad())
            load();
    }
    m_deferredLoadsRun = true;
}

void WorkspaceScreenState::failStartUp(const QString &reason)
{
    qCWarning(lcWorkspace).noquote() << QStringLiteral("Книга не открылась: %1").arg(reason);
    if (m_revealed) {
        if (m_hooks.notice)
            m_hooks.notice(reason);
        return;
    }
    // The curtain of the opening goes, so that the author reads why the book is not shown.
    if (m_inputs.progress)
        m_inputs.progress->finish();
    m_startUpFailure = reason;
    emit startUpFailed(reason);
}

void WorkspaceScreenState::setLaidOut()
{
    m_laidOut.succeed();
}

Delivered<void> WorkspaceScreenState::frameDrawn()
{
    if (m_hooks.frameDrawn)
        return deliveredTo(this, m_hooks.frameDrawn());
    // Without a screen nothing is drawn: the window's next turn stands in for a frame.
    return deliveredTo(this, nextWindowTurn(this));
}

namespace {

// Chapters on either side of the open one that are decoded before the book is shown: the canvas
// draws the open chapter's neighbours around it from the first frame.
constexpr int kNeighboursShownFirst = 2;

} // namespace

QFuture<void> WorkspaceScreenState::measureBookForReveal()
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
    MeasuredBook measured = co_await awaitOn(this,
        readBookForReveal(*m_book, *m_inputs.repository, appearance, geometry, this,
            PageMeasureCache::standard(), std::move(shownFirst)));
    // The reading's end took the window's turn (a long novel's chapters gathered): handing them on
    // to the pages and the readings, as long again, takes the next.
    co_await awaitOn(this, nextWindowTurn(this));
    // A measurement asked for since (a new page setup) shows the book itself.
    if (generation != m_measurementGeneration)
        co_return;
    for (const auto &[chapter, reason] : measured.chapters.unreadable) {
        m_unreadableTold.insert(chapter.id());
        if (m_hooks.notice)
            m_hooks.notice(chapterUnreadableText(chapter.title(), reason));
    }
    qCInfo(lcWorkspace).noquote() << QStringLiteral(
        "Главы книги сосчитаны: %1 мс от начала, %2 из %3 прочитаны целиком")
                                         .arg(m_sinceCreated.elapsed())
                                         .arg(measured.chapters.documents.size())
                                         .arg(measured.pages.counts.size());
    m_revealRemembered = measured.estimated.isEmpty();
    m_revealFilePages = std::move(measured.filePages);
    m_pagination->setPageLook(geometry, appearance);
    if (measured.complete)
        m_readings->setChapterDocuments(measured.chapters);
    m_pagination->setMeasured(std::move(measured.pages.counts), std::move(measured.pages.plans),
        std::move(measured.estimated));
    if (measured.complete)
        setBookRead();
}

QFuture<void> WorkspaceScreenState::measureBookPagination()
{
    return measureBook(true);
}

QFuture<void> WorkspaceScreenState::measureBook(bool tellUnreadable)
{
    if (!m_book)
        co_return;
    const int generation = ++m_measurementGeneration;
    const PageGeometry geometry = m_project.pageSetup().geometry();
    const DocumentAppearance appearance = m_project.documentAppearance();
    const int mostAtOnce = std::exchange(m_revealRemembered, false)
        ? kRememberedBookDecodersAtOnce
        : std::numeric_limits<int>::max();
    MeasuredBook measured = co_await awaitOn(this,
        readAndPlanBook(*m_book, *m_inputs.repository, appearance, geometry, this,
            PageMeasureCache::standard(), mostAtOnce, std::exchange(m_revealFilePages, {})));
    if (generation != m_measurementGeneration)
        co_return;
    // A chapter that cannot be read keeps one empty page; the author hears which one and goes on
    // with the others. After the reveal, only of a chapter the reveal did not decode.
    for (const auto &[chapter, reason] : measured.chapters.unreadable) {
        const bool told = m_unreadableTold.contains(chapter.id());
        m_unreadableTold.insert(chapter.id());
        if ((tellUnreadable || !told) && m_hooks.notice)
            m_hooks.notice(chapterUnreadableText(chapter.title(), reason));
    }
    qCInfo(lcWorkspace).noquote() << QStringLiteral(
        "Главы книги прочитаны и размечены: %1 мс от начала, %2 глав")
                                         .arg(m_sinceCreated.elapsed())
                                         .arg(measured.chapters.documents.size());
    m_readings->setChapterDocuments(measured.chapters);
    m_pagination->setPageLook(geometry, appearance);
    m_pagination->setMeasured(std::move(measured.pages.counts), std::move(measured.pages.plans));
    setBookRead();
}

void WorkspaceScreenState::setBookRead()
{
    if (m_bookRead)
        return;
    m_bookRead = true;
    emit bookRead();
}

void WorkspaceScreenState::reveal()
{
    m_revealed = true;
    qCInfo(lcWorkspace).noquote()
        << QStringLiteral("Книга показана через %1 мс").arg(m_sinceCreated.elapsed());
    // The screen shows the book first (its cover over the layout goes), then the curtain lifts
    // off what it shows.
    emit revealed();
    if (m_inputs.progress)
        m_inputs.progress->finish();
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
    if (!m_bookRead)
        co_await awaitOn(this, QtFuture::connect(this, &WorkspaceScreenState::bookRead));
    co_await awaitOn(this, frameDrawn());
}

void WorkspaceScreenState::deferUntilShown(std::function<void()> load)
{
    if (m_deferredLoadsRun) {
        load();
        return;
    }
    m_deferred.append(std::move(load));
}

std::function<void()> WorkspaceScreenState::takeDeferredLoad()
{
    return m_deferred.isEmpty() ? std::function<void()>() : m_deferred.takeFirst();
}

} // namespace morvane
