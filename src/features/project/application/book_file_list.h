// A list of the book kept in memory in insertion order and saved as a whole after every change
// (the notes, the tasks): listeners hear of a change at once, the write follows. Nothing is
// written before the file was read, and a file that cannot be read is set aside (the store's
// notice says so) rather than written over. Once disposed, a change is refused and heard by
// nobody.
#pragma once

#include "features/project/application/project_file_list.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace morvane {

// What listeners connect to, whatever the list holds.
class BookFileListSignals : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void changed();
};

template <typename T> class BookFileList : public BookFileListSignals
{
public:
    using PersistHook = typename ProjectFileList<T>::PersistHook;

    // `persist` runs after each successful write, to carry the file into the project file; a
    // change after dispose fails with `closedMessage`.
    BookFileList(std::unique_ptr<typename ProjectFileList<T>::File> file, QString closedMessage,
        PersistHook persist, QObject *parent)
        : BookFileListSignals(parent)
        , m_list(std::move(file), std::move(closedMessage), std::move(persist))
    {
        connect(&m_list.store(), &ProjectFileStore::loaded, this, &BookFileListSignals::changed);
    }

    // Reads the file once; a load that ends after `dispose` changes nothing.
    QFuture<void> load() { return m_list.load(); }
    bool isLoaded() const { return m_list.isLoaded(); }
    // Its notices (a damaged file set aside) are for the author.
    ProjectFileStore &fileStore() const { return m_list.store(); }

    std::optional<T> byId(const QString &id) const { return m_list.byId(id); }

    // Ends once every change made so far is written (or failed to be); never fails.
    QFuture<void> whenWritten() { return m_list.whenWritten(); }

    void dispose()
    {
        m_list.dispose();
        blockSignals(true);
    }
    bool isDisposed() const { return m_list.isDisposed(); }

protected:
    // Each change is heard at once; its future ends with the write, and fails with the first
    // failure.
    QFuture<void> notifyAfter(QFuture<void> written)
    {
        if (!m_list.isDisposed())
            emit changed();
        return written;
    }

    ProjectFileList<T> m_list;
};

} // namespace morvane
