/*
 * Stands between the code under test and a real project repository, so that a test can see its
 * calls and steer them. An override typically gives run() an operation name, an argument for the
 * log and a lambda that calls m_real; run() logs the call and then fails it, makes it wait or lets
 * it through. The two reader functions return a plain function instead of a future, so they look
 * at the script and write the log themselves. Holds, failures and counts are all keyed by the
 * operation name, which must match the string used here exactly.
 */
#include "scripted_repository.h"

#include "core/base/background.h"
#include "features/project/domain/project_save_exception.h"

namespace morvane::test {

// The gate is a promise left unfinished; calls made meanwhile wait on its future. Release an
// operation before holding it again: a second hold replaces the gate in the map, and a QPromise
// destroyed unfinished cancels its future, so release() can no longer let the earlier calls go.
void ScriptedRepository::hold(const QString &operation)
{
    auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    m_holds.insert(operation, gate);
}

void ScriptedRepository::release(const QString &operation)
{
    // The gate leaves the map before it is finished, so a call set off by finish() finds no hold.
    // Releasing an operation that is not held does nothing.
    if (auto gate = m_holds.take(operation))
        gate->finish();
}

void ScriptedRepository::failNext(const QString &operation, const QString &message)
{
    // One failure is kept per operation: a second failNext() before the call replaces the message
    // and does not queue another failure.
    m_failures.insert(operation, message);
}

int ScriptedRepository::count(const QString &operation) const
{
    int n = 0;
    // Compares the text before the first space, so "readChapterAt c2" does not count as
    // "readChapter". Held and failed calls count too, because run() logs them before looking at
    // the script.
    for (const QString &call : calls)
        n += call.section(' ', 0, 0) == operation ? 1 : 0;
    return n;
}

// The order matters: log, then failure, then hold. With both scripted for one operation, the next
// call fails at once without waiting, and the call after it waits at the gate.
template<typename T>
QFuture<T> ScriptedRepository::run(const QString &operation, const QString &argument,
                                   std::function<QFuture<T>()> call)
{
    calls.append(argument.isEmpty() ? operation : operation + ' ' + argument);
    // take() uses the failure up, so the following call is not affected by it. `call` is never run
    // here, which keeps the failed operation away from the project.
    if (m_failures.contains(operation)) {
        return QtFuture::makeExceptionalFuture<T>(
            std::make_exception_ptr(ProjectSaveException(m_failures.take(operation))));
    }
    // value() gives a null pointer when nothing is held. The continuation takes its own copy of
    // `call`, since run() has long returned when the gate opens.
    if (const auto gate = m_holds.value(operation))
        return deliveredTo(this, gate->future()).andThen([call] { return call(); });
    return call();
}

// As in the other overrides, [=, this] copies the arguments although they arrive as references: a
// held call runs after the caller's objects may be gone. m_real is reached through `this`.
QFuture<MorvaneDocument> ScriptedRepository::readChapter(const ProjectSession &session,
                                                         const QString &chapterId)
{
    return run<MorvaneDocument>("readChapter", chapterId,
                                [=, this] { return m_real.readChapter(session, chapterId); });
}

QFuture<MorvaneDocument> ScriptedRepository::readChapterInBackground(
    const ProjectSession &session, const QString &chapterId)
{
    // Uses the same name as readChapter(), so a hold, a failure or a count for "readChapter"
    // covers both. The hook is consulted inside the lambda, that is, only once the call has
    // neither failed nor is still held.
    return run<MorvaneDocument>("readChapter", chapterId, [=, this] {
        if (chapterReads) {
            // An empty optional falls through to the project, so a hook can script "c2" alone and
            // leave "c1" as it is. The local `scripted` hides the member function of that name
            // here.
            if (std::optional<QFuture<MorvaneDocument>> scripted = chapterReads(chapterId))
                return *scripted;
        }
        return m_real.readChapterInBackground(session, chapterId);
    });
}

QFuture<ChapterFile> ScriptedRepository::readChapterFileInBackground(
    const ProjectSession &session, const QString &chapterId)
{
    // This path does not go through run() under "readChapterFile", so a hold or failure for that
    // name has no effect on it while filesUndecoded is off.
    if (!filesUndecoded)
        return ProjectRepository::readChapterFileInBackground(session, chapterId);
    return run<ChapterFile>("readChapterFile", chapterId,
        [=, this] { return m_real.readChapterFileInBackground(session, chapterId); });
}

std::function<MorvaneDocument()> ScriptedRepository::chapterReader(
    const ProjectSession &session, const QString &chapterId)
{
    // A reader would not pass through run(), so a scripted read gets an empty function. Nothing is
    // logged in that case; the read made instead logs itself. Having chapterReads set is enough,
    // even if it would return nothing for this chapter.
    if (chapterReads || scripted(QStringLiteral("readChapter")))
        return {};
    // Logged when the reader is handed out, not when it runs. A hold or failure scripted after
    // this point does not touch it.
    calls.append(QStringLiteral("readChapter ") + chapterId);
    return m_real.chapterReader(session, chapterId);
}

std::function<ChapterFile()> ScriptedRepository::chapterFileReader(
    const ProjectSession &session, const QString &chapterId)
{
    if (!filesUndecoded)
        return ProjectRepository::chapterFileReader(session, chapterId);
    // Unlike chapterReader(), this does not ask about chapterReads, just as
    // readChapterFileInBackground() does not use that hook for undecoded files.
    if (scripted(QStringLiteral("readChapterFile")))
        return {};
    calls.append(QStringLiteral("readChapterFile ") + chapterId);
    return m_real.chapterFileReader(session, chapterId);
}

QFuture<void> ScriptedRepository::save(const ProjectSession &session,
                                       const MorvaneDocument &chapter)
{
    // A held save passes on the copy of the chapter taken when save() was called.
    return run<void>("save", chapter.id(), [=, this] { return m_real.save(session, chapter); });
}

QFuture<BookOutline> ScriptedRepository::readOutline(const ProjectSession &session)
{
    // The empty argument logs the bare name, without a trailing space.
    return run<BookOutline>("readOutline", {},
                            [=, this] { return m_real.readOutline(session); });
}

QFuture<BookOutline>
ScriptedRepository::addChapter(const ProjectSession &session, const MorvaneDocument &chapter,
                               const std::optional<MorvaneDocument> &currentDocument,
                               const std::optional<BookOutline> &currentOutline,
                               std::shared_ptr<WorkProgress> progress)
{
    // The lambda's copy of the shared pointer keeps `progress` alive while the call is held.
    return run<BookOutline>("addChapter", chapter.id(), [=, this] {
        return m_real.addChapter(session, chapter, currentDocument, currentOutline, progress);
    });
}

QFuture<BookOutline>
ScriptedRepository::deleteChapter(const ProjectSession &session, const QString &chapterId,
                                  const std::optional<MorvaneDocument> &currentDocument,
                                  const std::optional<BookOutline> &currentOutline)
{
    return run<BookOutline>("deleteChapter", chapterId, [=, this] {
        return m_real.deleteChapter(session, chapterId, currentDocument, currentOutline);
    });
}

QFuture<BookOutline> ScriptedRepository::reorderChapters(const ProjectSession &session,
                                                         const QStringList &order)
{
    // The new order is logged as one argument, such as "reorderChapters c2,c1".
    return run<BookOutline>("reorderChapters", order.join(','),
                            [=, this] { return m_real.reorderChapters(session, order); });
}

QFuture<void> ScriptedRepository::saveChapterTransfer(const ProjectSession &session,
                                                      const MorvaneDocument &source,
                                                      const MorvaneDocument &target)
{
    // Logged with its direction, such as "saveChapterTransfer c1->c2".
    return run<void>("saveChapterTransfer", source.id() + "->" + target.id(), [=, this] {
        return m_real.saveChapterTransfer(session, source, target);
    });
}

QFuture<void> ScriptedRepository::saveSettings(const ProjectSession &session,
                                               const QString &title, const QString &author,
                                               const PageSetup &pageSetup,
                                               const DocumentAppearance &appearance,
                                               const ProjectCoverChange &coverChange)
{
    return run<void>("saveSettings", {}, [=, this] {
        return m_real.saveSettings(session, title, author, pageSetup, appearance, coverChange);
    });
}

QFuture<std::optional<MorvaneDocument>>
ScriptedRepository::readChapterAt(const ProjectSession &session, const QString &snapshotId,
                                  const QString &chapterId)
{
    // The snapshot is not logged, so reads of one chapter from two snapshots look the same in
    // `calls`; restoreChapter() logs in the same way.
    return run<std::optional<MorvaneDocument>>("readChapterAt", chapterId, [=, this] {
        return m_real.readChapterAt(session, snapshotId, chapterId);
    });
}

QFuture<MorvaneDocument> ScriptedRepository::restoreChapter(const ProjectSession &session,
                                                            const QString &snapshotId,
                                                            const QString &chapterId)
{
    return run<MorvaneDocument>("restoreChapter", chapterId, [=, this] {
        return m_real.restoreChapter(session, snapshotId, chapterId);
    });
}

QFuture<BookOutline> ScriptedRepository::restoreBook(const ProjectSession &session,
                                                     const QString &snapshotId)
{
    return run<BookOutline>("restoreBook", {},
                            [=, this] { return m_real.restoreBook(session, snapshotId); });
}

QFuture<BookOutline> ScriptedRepository::takeBackKeptText(
    const ProjectSession &session, const QString &keptFolder)
{
    return run<BookOutline>(
        "takeBackKeptText", {}, [=, this] { return m_real.takeBackKeptText(session, keptFolder); });
}

QFuture<QList<ProjectHistoryEntry>> ScriptedRepository::readHistory(const ProjectSession &session)
{
    return run<QList<ProjectHistoryEntry>>("readHistory", {},
                                           [=, this] { return m_real.readHistory(session); });
}

QFuture<QList<ProjectHistoryEntry>>
ScriptedRepository::readHistoryOutline(const ProjectSession &session)
{
    // Scripted apart from readHistory(): names are looked up whole, so holding one leaves the
    // other running.
    return run<QList<ProjectHistoryEntry>>(
        "readHistoryOutline", {}, [=, this] { return m_real.readHistoryOutline(session); });
}

QFuture<QList<WorkingChange>>
ScriptedRepository::readWorkingChanges(const ProjectSession &session)
{
    return run<QList<WorkingChange>>("readWorkingChanges", {},
                                     [=, this] { return m_real.readWorkingChanges(session); });
}

QFuture<bool> ScriptedRepository::fixateChanges(const ProjectSession &session,
                                                const QString &message)
{
    // The message may contain spaces; count() still finds the call, as it reads only up to the
    // first one.
    return run<bool>("fixateChanges", message,
                     [=, this] { return m_real.fixateChanges(session, message); });
}

QFuture<void> ScriptedRepository::fixateAndCreateVersion(const ProjectSession &session,
                                                         const QString &message,
                                                         const ProjectVersion &version)
{
    // A single operation of its own: it does not count as "fixateChanges" or "createVersion", and
    // a hold on either of those does not stop it.
    return run<void>("fixateAndCreateVersion", message, [=, this] {
        return m_real.fixateAndCreateVersion(session, message, version);
    });
}

QFuture<void> ScriptedRepository::createVersion(const ProjectSession &session,
                                                const ProjectVersion &version)
{
    return run<void>("createVersion", {},
                     [=, this] { return m_real.createVersion(session, version); });
}

} // namespace morvane::test
