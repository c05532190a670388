/*
 * Answers whether a word is part of a character's name or alias, from a set built on demand. A
 * change of the cast merely drops the set and passes the signal on; the next contains() builds it
 * again, so ten edits in a row cost one rebuild.
 */
#include "features/characters/application/character_known_words.h"

#include "core/text/russian_word_forms.h"
#include "features/characters/application/book_characters.h"

#include <QRegularExpression>

namespace morvane {
namespace {

QSet<QString> wordsOf(const QList<BookCharacter> &characters)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QSet<QString> words;
    auto addPieces = [&words](const QString &text) {
        // Names are stored word by word: "анна мария" gives "анна" and "мария", not the pair.
        for (const QString &piece : text.split(blanks, Qt::SkipEmptyParts))
            words.insert(piece);
    };
    for (const BookCharacter &character : characters) {
        QStringList texts { character.name() };
        texts += character.aliases();
        for (const QString &text : texts) {
            const QString lowered = text.trimmed().toLower();
            if (lowered.isEmpty())
                continue;
            addPieces(lowered);
            for (const QString &form : approximateRussianNameForms(text))
                addPieces(form);
        }
    }
    return words;
}

} // namespace

CharacterKnownWords::CharacterKnownWords(BookCharacters &book, QObject *parent)
    : KnownWords(parent)
    , m_book(&book)
{
    connect(&book, &BookCharacters::changed, this, [this] {
        m_words.reset();
        emit changed();
    });
}

bool CharacterKnownWords::contains(const QString &word) const
{
    if (!m_words)
        m_words = m_book ? wordsOf(m_book->characters()) : QSet<QString>();
    return m_words->contains(word);
}

void CharacterKnownWords::dispose()
{
    if (m_book)
        disconnect(m_book, nullptr, this, nullptr);
    m_book.clear();
    // An empty set, unlike a reset one, keeps contains() from building again: after this no word
    // is known.
    m_words = QSet<QString>();
    blockSignals(true);
}

} // namespace morvane
