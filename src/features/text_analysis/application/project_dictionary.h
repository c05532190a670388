// The book's own dictionary: the words the author chose to accept, each with its approximate
// Russian case forms. It never loses a word: nothing is written over the stored list until that
// list has been read, and writes follow one another in order. After each successful write it
// runs the persist hook (which packs the project file).
#pragma once

#include "features/text_analysis/application/project_dictionary_store.h"
#include "features/text_analysis/domain/known_words.h"

#include <QFuture>
#include <QPromise>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>

namespace morvane {

class ProjectDictionary : public KnownWords
{
    Q_OBJECT

public:
    using PersistHook = std::function<QFuture<void>()>;

    explicit ProjectDictionary(std::unique_ptr<ProjectDictionaryStore> store,
        PersistHook onPersisted = {}, QObject *parent = nullptr);
    ~ProjectDictionary() override;

    // In the order they were added, case as written.
    QStringList words() const { return m_words; }
    bool isLoaded() const { return m_state == State::read; }

    // Reads the stored list. A list that cannot be read fails the future with
    // ProjectDictionaryException and stays untouched on disk.
    QFuture<void> load();

    // False (at once) for a blank word or one already known, the forms of other words included.
    // Otherwise the word is known at once, and the future gives true once a write holding it has
    // finished and the persist hook has run; it fails when that write fails or the stored list
    // could not be read (the word then stays known until the book is closed). A word added before
    // the stored list has been read is written, after the stored words, once `load` has read it.
    QFuture<bool> add(const QString &word);

    bool contains(const QString &word) const override { return m_accepted.contains(word); }

private:
    enum class State { unread, reading, read, unreadable };
    using Waiters = QList<std::shared_ptr<QPromise<bool>>>;

    void accept(const QString &word);
    void rebuildAccepted();
    void takeReadWords(const QStringList &stored);
    void startSave();
    void finishSave(const Waiters &waiters);
    static void settle(const Waiters &waiters, std::exception_ptr failure);

    std::unique_ptr<ProjectDictionaryStore> m_store;
    PersistHook m_onPersisted;
    QStringList m_words;
    QSet<QString> m_accepted;
    State m_state = State::unread;
    QString m_readFailure;
    QStringList m_addedBeforeRead;
    Waiters m_waitingForSave;
    bool m_saving = false;
};

} // namespace morvane
