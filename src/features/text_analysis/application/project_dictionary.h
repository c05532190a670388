// The book's own dictionary: the words the author chose to accept, each with its approximate
// Russian case forms. Its file store never writes before the stored list has been read and keeps
// writes in order, so no word is lost. After each successful write it runs the persist hook
// (which packs the project file).
#pragma once

#include "features/text_analysis/application/project_dictionary_store.h"
#include "features/text_analysis/domain/known_words.h"

#include <QFuture>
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
    QStringList words() const { return m_store->value(); }
    bool isLoaded() const { return m_store->isLoaded(); }
    // Its notices (a damaged file set aside) are for the author.
    ProjectFileStore &fileStore() const { return m_store->store(); }

    // Reads the stored list; a file that cannot be read is set aside and the list starts empty.
    QFuture<void> load();

    // False (at once) for a blank word or one already known, the forms of other words included.
    // Otherwise the word is known at once, and the future gives true once a write holding it has
    // finished and the persist hook has run; it fails when either fails (the word then stays
    // known until the book is closed). A word added before the stored list has been read is
    // written after the stored words, unless they already hold it.
    QFuture<bool> add(const QString &word);

    bool contains(const QString &word) const override { return m_accepted.contains(word); }

private:
    void accept(const QString &word);
    void rebuildAccepted();

    std::unique_ptr<ProjectDictionaryStore> m_store;
    PersistHook m_onPersisted;
    QSet<QString> m_accepted;
};

} // namespace morvane
