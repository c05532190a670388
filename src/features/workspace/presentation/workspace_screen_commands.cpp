// The book's Word and PDF commands of the workspace.
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"

#include "core/base/future_coroutine.h"
#include "core/base/morvane_exception.h"
#include "core/text/after_colon.h"
#include "core/ui/morvane_toast.h"
#include "features/pdf_export/application/pdf_export_service.h"
#include "features/project/application/project_autosave.h"
#include "features/project/domain/chapter_unreadable.h"
#include "features/project/domain/error_text.h"
#include "features/word/application/word_import_export_service.h"
#include "features/word/application/word_import_progress.h"
#include "features/word/domain/word_exceptions.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/chapter_documents.h"
#include "features/workspace/application/workspace_pagination.h"
#include "features/workspace/domain/workspace_messages.h"
#include "features/workspace/presentation/manuscript_writing_place.h"

#include <QPointer>
#include <QScopeGuard>

namespace morvane {

// Runs the long book commands as coroutines that take their data from the book session and report
// by toasts. Word export, PDF export and printing share bookForExport, which saves the book and
// then gathers its chapters, and m_bookExportRunning, which lets one of them run at a time. Import
// does not use that flag; it watches a shared stop flag, which this function raises. Failures are
// caught as text and shown once the command has tidied up. Apart from these, applyProjectSettings
// brings changed project settings to the pages.
void WorkspaceScreen::stopWordImports()
{
    m_wordImportStop->store(true);
    // Imports under way keep their own pointer to the raised flag and still see true; an import
    // begun later takes this new one and is not stopped by the old request.
    m_wordImportStop = std::make_shared<std::atomic_bool>(false);
}

QFuture<QList<MorvaneDocument>> WorkspaceScreen::bookForExport()
{
    const bool saved = co_await awaitOn(this, m_state->bookSession()->autosave()->saveNow());
    // The answer of saveNow() is not what decides: the autosave's last error does, and its text
    // becomes the exception the export reports.
    Q_UNUSED(saved);
    if (ProjectAutosave *autosave = m_state->bookSession()->autosave();
        autosave && autosave->lastError())
        throw MorvaneException(*autosave->lastError());
    const ChapterDocuments chapters = co_await awaitOn(
        this, loadChapterDocuments(*m_state->bookSession(), *m_state->inputs().repository, this));
    // A book missing a chapter is not the author's book: nothing is written from it.
    if (!chapters.unreadable.isEmpty()) {
        // Only the first unreadable chapter is named: with three of them, the author reads about
        // one.
        const auto &[chapter, reason] = chapters.unreadable.constFirst();
        throw MorvaneException(chapterUnreadableText(chapter.title(), reason));
    }
    QList<MorvaneDocument> documents;
    for (const auto &[id, document] : chapters.documents)
        documents.append(document);
    co_return documents;
}

bool WorkspaceScreen::beginBookExport(const QString &notice)
{
    // The flag is set only when true is returned, so a caller that got false must leave without
    // clearing it: it belongs to the export already running.
    if (m_bookExportRunning) {
        showMorvaneToast(this, workspace_messages::exportAlreadyRunning());
        return false;
    }
    m_bookExportRunning = true;
    showMorvaneToast(this, notice);
    return true;
}

QFuture<void> WorkspaceScreen::exportWord()
{
    // beginBookExport stands last in the condition because it sets the running flag; with no book
    // or no Word service it is not called, and the flag stays free.
    if (!m_state->bookSession() || !m_state->inputs().word
        || !beginBookExport(workspace_messages::preparingWord()))
        co_return;
    std::optional<QString> failure;
    try {
        const QList<MorvaneDocument> documents = co_await awaitOn(this, bookForExport());
        const bool exported = co_await awaitOn(
            this, m_state->inputs().word->exportBook(documents, m_state->project().title()));
        // False without an exception is not treated as a failure: the command ends with neither a
        // success nor an error message.
        if (exported)
            showMorvaneToast(this, QStringLiteral("Книга экспортирована в Word."));
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // Reached after success and failure alike, since the catch above lets nothing through. If the
    // flag stayed set, every later export or print would be refused.
    m_bookExportRunning = false;
    if (failure)
        showMorvaneToast(
            this, afterColon(QStringLiteral("Не удалось экспортировать Word"), *failure));
}

QFuture<void> WorkspaceScreen::importWord()
{
    if (!m_state->bookSession() || !m_state->inputs().word)
        co_return;
    // Set when the book starts closing: the reading stops, and nothing it read reaches the book.
    const std::shared_ptr<const std::atomic_bool> stop = m_wordImportStop;
    // A file was picked and is being read, then its chapter added to the book: as long as a large
    // one takes, the author knows which of the two is under way, and how far it has gone; the
    // notice goes when the import ends, whichever way.
    QPointer<QWidget> notice;
    // Holds notice by reference, so it dismisses the toast that is current at the end, be it the
    // reading one or the adding one. It is declared after notice and therefore runs while notice
    // still exists.
    const auto noticeGoes = qScopeGuard([&notice] { dismissMorvaneToast(notice); });
    std::optional<QString> failure;
    try {
        const auto progress = std::make_shared<WordImportProgress>();
        const QFuture<std::optional<MorvaneDocument>> reading
            = m_state->inputs().word->importChapter(stop, progress);
        // A reading that is already over leaves nothing to wait for, so no notice is shown.
        if (!reading.isFinished())
            notice = showMorvaneProgressToast(
                this, [progress] { return workspace_messages::readingWord(progress->percent()); });
        const std::optional<MorvaneDocument> chapter = co_await awaitOn(this, reading);
        // The flag is looked at again after the wait: a chapter read to its end is still dropped
        // if the stop came meanwhile.
        if (!chapter || stop->load())
            co_return;
        // Replaced only if the reading notice is still there; if it was never shown or has gone,
        // the adding goes on without one.
        if (notice)
            notice = showMorvaneProgressToast(this, [progress] {
                return workspace_messages::addingImportedChapter(progress->adding().percent());
            });
        // The pointer leads to the adding part but shares ownership of the whole
        // WordImportProgress, so the part cannot outlive the object it lies in.
        const bool imported = co_await awaitOn(this,
            m_state->bookSession()->importChapter(
                *chapter, std::shared_ptr<WorkProgress>(progress, &progress->adding())));
        if (imported) {
            // The dialog took the keyboard with it, and the chapter that had it was replaced.
            writeIn(m_state->bookSession()->documentController(), WritingPlace::proseStart);
            showMorvaneToast(this,
                QStringLiteral("Глава «") + chapter->title() + QStringLiteral("» импортирована."));
        } else {
            // A refusal without an exception: the session's own last error is told, or a general
            // text when it has none.
            failure = m_state->bookSession()->lastError().value_or(
                QStringLiteral("Не удалось импортировать документ."));
        }
    } catch (const WordImportCanceledException &) {
        // Left as the book closes: there is nothing to tell.
    } catch (...) {
        // A cancelled import is taken by the handler above, so its order before this one matters;
        // here it would be shown as a failure.
        failure = errorText(std::current_exception());
    }
    if (failure)
        showMorvaneToast(
            this, afterColon(QStringLiteral("Не удалось импортировать Word"), *failure));
}

QFuture<void> WorkspaceScreen::exportPdf()
{
    return runPdfAction(false);
}

QFuture<void> WorkspaceScreen::printBook()
{
    return runPdfAction(true);
}

QFuture<void> WorkspaceScreen::runPdfAction(bool print)
{
    if (!m_state->bookSession() || !m_state->inputs().pdf
        || !beginBookExport(
            print ? workspace_messages::preparingPrint() : workspace_messages::preparingPdf()))
        co_return;
    std::optional<QString> failure;
    try {
        PdfBook book;
        book.documents = co_await awaitOn(this, bookForExport());
        // Title, author and page setup are read after the wait for the chapters, so a change made
        // during the saving is included.
        book.title = m_state->project().title();
        book.author = m_state->project().author();
        book.pageSetup = m_state->project().pageSetup();
        if (print) {
            // Printing gives no answer to check, so unlike the export it ends without a success
            // message.
            co_await awaitOn(this, m_state->inputs().pdf->printBook(std::move(book)));
        } else {
            const bool exported
                = co_await awaitOn(this, m_state->inputs().pdf->exportBook(std::move(book)));
            if (exported)
                showMorvaneToast(this, QStringLiteral("Книга экспортирована в PDF."));
        }
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // Cleared for both printing and export, whichever way the try block ended.
    m_bookExportRunning = false;
    if (failure) {
        showMorvaneToast(this,
            afterColon(print ? QStringLiteral("Не удалось напечатать документ")
                             : QStringLiteral("Не удалось экспортировать PDF"),
                *failure));
    }
}

void WorkspaceScreen::applyProjectSettings(const ProjectSession &project)
{
    // Compared before setProject below replaces the old values; afterwards both sides would be the
    // same. A change of the title alone gives false, and the book is not measured again.
    const bool remeasure = project.pageSetup() != m_state->project().pageSetup()
        || project.documentAppearance().typography()
            != m_state->project().documentAppearance().typography();
    m_state->setProject(project);
    // The new look is set before the measuring, which would otherwise start with the old page
    // geometry.
    m_state->pagination().setPageLook(
        m_state->project().pageSetup().geometry(), m_state->project().documentAppearance());
    if (remeasure)
        measureBookPagination();
    syncPageEditor();
}

} // namespace morvane
