// The characters' names as words spelling accepts: every word of each name and alias and of
// their Russian case forms, lower case. Built at the first question after a change of the cast.
#pragma once

#include "features/text_analysis/domain/known_words.h"

#include <QPointer>
#include <QSet>

#include <optional>

namespace morvane {

class BookCharacters;

class CharacterKnownWords : public KnownWords
{
    Q_OBJECT

public:
    // The book is not owned.
    explicit CharacterKnownWords(BookCharacters &book, QObject *parent = nullptr);

    // Exact: the spelling analysis asks in lower case.
    bool contains(const QString &word) const override;
    void dispose();

private:
    QPointer<BookCharacters> m_book;
    mutable std::optional<QSet<QString>> m_words;
};

} // namespace morvane
