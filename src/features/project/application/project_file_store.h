// One file of the working folder that keeps a part of the book ("content/dictionary.json",
// "content/edits.json", notes, tasks, ...). A feature declares the file, its reader and its writer
// (ProjectFileFormat) and holds a ProjectFile<T>; the promises every such file needs are kept here:
//
// - Nothing is written before the first load has finished. A change made meanwhile shows at once
//   and is applied again to what was loaded, so it neither is lost nor writes over stored data.
// - Writes are durable atomic replacements, one at a time per file, and the state written is the
//   latest one: changes made while a write runs go out together in the next. They take their turn
//   in the working folder's write order, so a packing never reads half a file.
// - A file that exists but cannot be read (the reader throws) is moved aside to "<name>.bak", or
//   "<name>.1.bak", "<name>.2.bak", ... when that exists (a backup is never overwritten), the
//   store goes on from the empty state, and `setAside` carries a Russian notice for the author,
//   once. Should even the move fail, the file is left alone and no change is written to it.
//
// Used on the UI thread only.
#pragma once

#include "core/base/morvane_exception.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <any>
#include <functional>
#include <memory>

template <typename T> class QPromise;

namespace morvane {

// Thrown by a reader for a file it cannot read at all; the message says why, in Russian.
MORVANE_DECLARE_EXCEPTION(ProjectFileUnreadable, MorvaneException)
// A change could not reach the file because the file could be neither read nor moved aside.
MORVANE_DECLARE_EXCEPTION(ProjectFileBlocked, MorvaneException)

template <typename T> struct ProjectFileFormat
{
    // Inside the working folder, with "/": "content/notes.json".
    QString relativePath;
    // Both run on a worker on plain values. `read` gets the whole file and throws when the file
    // cannot be read at all (see project_file_json.h); entries it can skip, it skips. The empty
    // state, used when there is no file, is T{}.
    std::function<T(const QByteArray &)> read;
    std::function<QByteArray(const T &)> write;
};

// The untyped engine under ProjectFile<T>: it owns the state, its load, its writes and the
// notice. Connect to its signals; change the state through ProjectFile<T>.
class ProjectFileStore : public QObject
{
    Q_OBJECT

public:
    using Value = std::any;
    struct Format
    {
        QString relativePath;
        std::function<Value(const QByteArray &)> read;
        std::function<QByteArray(const Value &)> write;
        Value empty;
    };

    ProjectFileStore(const QString &workingFolder, Format format, QObject *parent = nullptr);
    ~ProjectFileStore() override;

    const QString &relativePath() const { return m_format.relativePath; }
    const QString &filePath() const { return m_filePath; }

    // Reads the file once (later calls wait for the same read). Never fails for a bad file.
    QFuture<void> load();
    bool isLoaded() const { return m_state == State::loaded; }
    // Loaded, and from the file as it was (or from no file at all): not started empty over a
    // file that could not be read. Whatever tidies the book after the stored ids (marks in the
    // text whose entry seems gone) may run only then: the entries may be in the file set aside.
    // A backup left beside the file by an earlier opening counts too: until the author deals with
    // it, the entries it holds may come back.
    bool isLoadedCleanly() const { return isLoaded() && !m_setAside && !m_backupBeside; }
    const Value &value() const { return m_value; }
    // Applies `change` to the state now; the future ends once a write holding it has finished
    // and fails with that write's error (FileWriteException) or with ProjectFileBlocked.
    QFuture<void> change(std::function<Value(Value)> change);
    // Ends once no write of this file is running or waiting, whatever their outcome: what the
    // state held when this was asked is then on disk (or its write failed). Never fails.
    QFuture<void> whenWritten();

signals:
    // The state was replaced by what the load read (with the changes made meanwhile).
    void loaded();
    // The file could not be read and was moved aside (or could not even be moved): tell the
    // author `notice`. Raised at most once.
    void setAside(const QString &notice);

private:
    enum class State { unread, reading, loaded, blocked };
    using Waiters = QList<std::shared_ptr<QPromise<void>>>;
    struct ReadOutcome;

    void takeRead(const ReadOutcome &outcome);
    void moveAside(const QString &reason);
    void install(Value base);
    void startWrite();
    QString blockedMessage() const;
    static void settle(const Waiters &waiters, std::exception_ptr failure);

    Format m_format;
    QString m_workingFolder;
    QString m_filePath;
    State m_state = State::unread;
    Value m_value;
    QString m_blockedReason;
    bool m_setAside = false;
    bool m_backupBeside = false;
    QList<std::function<Value(Value)>> m_changesBeforeLoad;
    Waiters m_waitingForLoad;
    Waiters m_waitingForWrite;
    Waiters m_waitingForQuiet;
    bool m_writing = false;
};

// The typed face of a store: what a feature holds.
template <typename T> class ProjectFile
{
public:
    ProjectFile(const QString &workingFolder, ProjectFileFormat<T> format)
        : m_store(std::make_unique<ProjectFileStore>(workingFolder,
            ProjectFileStore::Format {
                format.relativePath,
                [read = format.read](const QByteArray &bytes) -> std::any { return read(bytes); },
                [write = format.write](
                    const std::any &value) { return write(std::any_cast<const T &>(value)); },
                T {},
            }))
    { }

    ProjectFileStore &store() const { return *m_store; }
    const QString &filePath() const { return m_store->filePath(); }

    QFuture<void> load() { return m_store->load(); }
    bool isLoaded() const { return m_store->isLoaded(); }
    const T &value() const { return std::any_cast<const T &>(m_store->value()); }
    QFuture<void> change(std::function<T(T)> change)
    {
        return m_store->change([change = std::move(change)](std::any value) -> std::any {
            return change(std::any_cast<T>(std::move(value)));
        });
    }
    QFuture<void> whenWritten() { return m_store->whenWritten(); }

private:
    std::unique_ptr<ProjectFileStore> m_store;
};

} // namespace morvane
