/*
 * Keeps one file's state in memory between a single read and the queued writes that follow, going
 * from unread to reading and then to loaded or blocked. The read runs on a worker and ends in
 * install, directly for a readable or absent file and by way of moveAside for a damaged one. Until
 * then a change acts on a provisional state and is kept for replay; once loaded, it joins the
 * waiters of the next write. Workers get copies of paths, functions and values, and their results
 * come back through deliveredTo.
 */
#include "features/project/application/project_file_store.h"

#include "core/base/background.h"
#include "core/base/delivered_to.h"
#include "core/base/log.h"
#include "core/io/atomic_file.h"
#include "core/io/system_error_text.h"
#include "core/text/after_colon.h"
#include "features/project/infrastructure/project_write_queue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>

namespace morvane {

// Carries the worker's findings to takeRead. With `damaged` set, `value` is an empty std::any that
// must not be installed; moveAside goes on from the format's empty state instead.
struct ProjectFileStore::ReadOutcome
{
    Value value;
    bool damaged = false;
    // A backup lies beside the file: an earlier opening set a damaged copy aside, and its entries
    // may still be restored by hand.
    bool backupBeside = false;
    QString reason;
};

namespace {

ProjectFileStore::Value readValue(const QString &path,
    const std::function<ProjectFileStore::Value(const QByteArray &)> &read, bool *damaged,
    QString *reason)
{
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // Covers both open and readAll, so a file that breaks off halfway counts as damaged and its
    // partial bytes do not reach the reader.
    if (file.error() != QFileDevice::NoError) {
        *damaged = true;
        *reason = file.errorString();
        return {};
    }
    try {
        return read(bytes);
    } catch (const MorvaneException &error) {
        *reason = error.message();
    } catch (const std::exception &error) {
        *reason = QString::fromUtf8(error.what());
    }
    *damaged = true;
    return {};
}

bool hasBackup(const QString &path)
{
    const QFileInfo file(path);
    // The second pattern is wider than the numbered names: beside "notes.json" it finds
    // "notes.json.1.bak" but also "notes.json.old.bak". QDir::System makes dangling links show up
    // as well.
    return !QDir(file.absolutePath())
                .entryList({ file.fileName() + QStringLiteral(".bak"), file.fileName() + QStringLiteral(".*.bak") },
                    QDir::Files | QDir::Hidden | QDir::System)
                .isEmpty();
}

// "<name>.bak", else "<name>.1.bak", "<name>.2.bak", ...: the first name nobody holds. Renaming
// never replaces an existing file, so an older backup survives even a race.
QString moveToFreeBackupName(const QString &path)
{
    for (int number = 0;; ++number) {
        const QString backup = number == 0 ? path + QStringLiteral(".bak")
                                           : path + QStringLiteral(".%1.bak").arg(number);
        // exists() follows links and is false for a dangling one, which still holds the name. With
        // ".bak" and ".1.bak" taken, the loop settles on ".2.bak".
        if (QFileInfo::exists(backup) || QFileInfo(backup).isSymLink())
            continue;
        QFile file(path);
        if (file.rename(backup))
            return backup;
        // If the name exists by now, someone took it after the check above and the next number is
        // tried. If it is still free, the rename failed for another reason that a new number would
        // not cure.
        if (!QFileInfo::exists(backup))
            throw FileWriteException(
                QStringLiteral("Не удалось отложить файл «%1»: %2")
                    .arg(QFileInfo(path).fileName(), continuedAfterColon(russianFileError(file))));
    }
}

} // namespace

// The later initializers read m_format, since the parameter has been moved from; this needs
// m_format to stay declared before m_filePath and m_value.
ProjectFileStore::ProjectFileStore(const QString &workingFolder, Format format, QObject *parent)
    : QObject(parent)
    , m_format(std::move(format))
    , m_workingFolder(workingFolder)
    , m_filePath(QDir(workingFolder).filePath(m_format.relativePath))
    , m_value(m_format.empty)
{ }

// What follows a wait is delivered to this object, so it goes with it; the promises it held end
// as cancelled. Writes already queued still finish: they hold only values.
ProjectFileStore::~ProjectFileStore() = default;

QFuture<void> ProjectFileStore::load()
{
    if (m_state == State::loaded || m_state == State::blocked)
        return QtFuture::makeReadyFuture();
    // QPromise cannot be copied, so a shared pointer lets it sit in a list and be captured by
    // continuations.
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    m_waitingForLoad.append(waiter);
    // Only the first caller starts the read; callers that come while it runs just join the
    // waiters.
    if (m_state == State::unread) {
        m_state = State::reading;
        deliveredTo(this,
            runWorker(QStringLiteral("morvane-file-load"),
                [path = m_filePath, read = m_format.read, empty = m_format.empty] {
                    ReadOutcome outcome;
                    // A missing file gives the empty state without counting as damaged. A dangling
                    // link is not missing: reading it fails and it is set aside.
                    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
                        outcome.value = empty;
                    else
                        outcome.value = readValue(path, read, &outcome.damaged, &outcome.reason);
                    outcome.backupBeside = hasBackup(path);
                    return outcome;
                }))
            .andThen([this](const ReadOutcome &outcome) { takeRead(outcome); });
    }
    return waiter->future();
}

void ProjectFileStore::takeRead(const ReadOutcome &outcome)
{
    if (outcome.damaged) {
        moveAside(outcome.reason);
    } else {
        m_backupBeside = outcome.backupBeside;
        install(outcome.value);
    }
}

// The move takes its turn among the folder's writes, so no packing sees the file half gone, and
// every write of this store comes after it.
void ProjectFileStore::moveAside(const QString &reason)
{
    // Set before the outcome of the move is known and not cleared again, so isLoadedCleanly()
    // stays false either way.
    m_setAside = true;
    qCWarning(lcProject).noquote() << QStringLiteral("Файл «%1» не прочитан: %2")
                                          .arg(m_format.relativePath, continuedAfterColon(reason));
    auto backup = std::make_shared<QString>();
    // The state remains `reading` until the move ends, so changes made meanwhile are still
    // collected for replay and no write can start. The shared string brings the chosen name back
    // from the worker.
    deliveredTo(this,
        ProjectWriteQueue::of(m_workingFolder)
            .enqueue(QStringLiteral("morvane-file-aside"),
                [path = m_filePath, backup] { *backup = moveToFreeBackupName(path); }))
        .andThen([this, backup](QFuture<void> moved) {
            // The continuation takes the future itself so that it also runs after a failure;
            // waitForFinished then rethrows what the move threw.
            try {
                moved.waitForFinished();
            } catch (const std::exception &error) {
                m_blockedReason
                    = QStringLiteral("файл «%1» не прочитан, и отложить его не удалось (%2)")
                          .arg(m_format.relativePath, QString::fromUtf8(error.what()));
                qCWarning(lcProject).noquote() << m_blockedReason;
                emit setAside(QStringLiteral("Не удалось прочитать «%1» и отложить его; изменения "
                                             "в него не будут записаны.")
                                  .arg(m_format.relativePath));
                // Must come before install, which keeps a blocked state as it is and fails the
                // waiting changes.
                m_state = State::blocked;
                install(m_format.empty);
                return;
            }
            const QString backupName = QDir(m_workingFolder).relativeFilePath(*backup);
            qCInfo(lcProject).noquote() << QStringLiteral("Файл «%1» отложен как «%2»")
                                               .arg(m_format.relativePath, backupName);
            emit setAside(QStringLiteral("Не удалось прочитать «%1»: файл отложен как «%2», "
                                         "начат новый.")
                              .arg(m_format.relativePath, backupName));
            install(m_format.empty);
        });
}

void ProjectFileStore::install(Value base)
{
    // Each early change already ran once on the provisional state and now runs again on the real
    // one, so it must be repeatable. If "c" was appended before [a, b] arrived, the value goes
    // from [c] to [a, b, c].
    for (const auto &change : std::exchange(m_changesBeforeLoad, {}))
        base = change(std::move(base));
    m_value = std::move(base);
    const bool blocked = m_state == State::blocked;
    if (!blocked)
        m_state = State::loaded;
    emit loaded();
    // A load that ends blocked still succeeds for its waiters; only changes report the failure.
    // The list is emptied before settling, so a continuation that adds a waiter does not alter the
    // list being walked.
    settle(std::exchange(m_waitingForLoad, {}), nullptr);
    if (blocked) {
        settle(std::exchange(m_waitingForWrite, {}),
            std::make_exception_ptr(ProjectFileBlocked(blockedMessage())));
        settle(std::exchange(m_waitingForQuiet, {}), nullptr);
    } else if (!m_waitingForWrite.isEmpty() && !m_writing) {
        // All early changes go out in this one write. A slot on loaded() that called change may
        // have started it already, which the m_writing test catches.
        startWrite();
    }
}

QString ProjectFileStore::blockedMessage() const
{
    return afterColon(QStringLiteral("Изменение не сохранено"), m_blockedReason) + u'.';
}

QFuture<void> ProjectFileStore::change(std::function<Value(Value)> change)
{
    // Applied in every state, even blocked, so the value in memory shows the change although its
    // future fails.
    m_value = change(std::move(m_value));
    if (m_state == State::blocked)
        return QtFuture::makeExceptionalFuture<void>(
            std::make_exception_ptr(ProjectFileBlocked(blockedMessage())));
    // Nothing here starts a load: an early change stays unwritten until load() is called and
    // finishes.
    if (m_state != State::loaded)
        m_changesBeforeLoad.append(std::move(change));
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    // Joins the list before startWrite, which takes the whole list as the waiters of the write it
    // begins.
    m_waitingForWrite.append(waiter);
    if (m_state == State::loaded && !m_writing)
        startWrite();
    return waiter->future();
}

QFuture<void> ProjectFileStore::whenWritten()
{
    // Changes made before the load wait in m_waitingForWrite too: they are written after it.
    if (!m_writing && m_waitingForWrite.isEmpty())
        return QtFuture::makeReadyFuture();
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    m_waitingForQuiet.append(waiter);
    return waiter->future();
}

// One write at a time, each of the whole state as it stands when the write starts, so an older
// state never lands after a newer one.
void ProjectFileStore::startWrite()
{
    m_writing = true;
    const Waiters waiters = std::exchange(m_waitingForWrite, {});
    // The queued job holds its own copy of the value, so later changes cannot alter it. If B and C
    // arrive while A is being written, they wait and share the next write.
    deliveredTo(this,
        ProjectWriteQueue::of(m_workingFolder)
            .enqueue(QStringLiteral("morvane-file-save"),
                [path = m_filePath, write = m_format.write, value = m_value] {
                    writeFileAtomically(path, write(value));
                }))
        .andThen([this, waiters](QFuture<void> written) {
            m_writing = false;
            try {
                written.waitForFinished();
                settle(waiters, nullptr);
            } catch (...) {
                // A failed write is not retried by itself. The state stays in memory and goes out
                // whole with the next change.
                qCWarning(lcProject).noquote()
                    << QStringLiteral("Файл «%1» не сохранён").arg(m_format.relativePath);
                settle(waiters, std::current_exception());
            }
            // Those waiting for quiet are held through follow-up writes, and a failed write does
            // not turn their futures into failures.
            if (!m_waitingForWrite.isEmpty())
                startWrite();
            else
                settle(std::exchange(m_waitingForQuiet, {}), nullptr);
        });
}

void ProjectFileStore::settle(const Waiters &waiters, std::exception_ptr failure)
{
    // A null `failure` means success; otherwise the exception has to be stored before finish()
    // closes the promise.
    for (const std::shared_ptr<QPromise<void>> &waiter : waiters) {
        if (failure)
            waiter->setException(failure);
        waiter->finish();
    }
}

} // namespace morvane
