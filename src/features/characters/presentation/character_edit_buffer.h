// Typing in a character's screens is saved a moment after the last keystroke. The buffer holds
// what waits for that moment, per channel (the name, the dossier, each own field), each with its
// own 450 ms timer. A save applies only the waiting edits to the character as it stands then, so
// a change made elsewhere to another field meanwhile is kept. Nothing waiting is ever dropped:
// flush() writes it at once (before a sheet closes, a tab or the character changes), and so does
// the buffer's end.
#pragma once

#include "features/characters/domain/book_character.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>

class QTimer;

namespace morvane {

class CharactersService;

class CharacterEditBuffer : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSaveDelayMs = 450;
    using Edit = std::function<BookCharacter(const BookCharacter &)>;

    CharacterEditBuffer(CharactersService *characters, QString characterId,
        QObject *parent = nullptr);
    ~CharacterEditBuffer() override;

    const QString &characterId() const { return m_characterId; }
    // Writes what waits for the character it belongs to, then follows another one.
    void setCharacterId(const QString &id);

    // Restarts the channel's timer; an edit under a key already waiting replaces that one.
    void stage(const QString &channel, const QString &key, Edit edit);
    void flush();
    void flushChannel(const QString &channel);
    // One change written at once, to the character as it stands (what waits stays waiting).
    void apply(const Edit &edit);
    bool hasPending() const;

private:
    struct Channel
    {
        QTimer *timer = nullptr;
        QList<std::pair<QString, Edit>> edits;
    };

    QPointer<CharactersService> m_characters;
    QString m_characterId;
    QHash<QString, Channel> m_channels;
};

} // namespace morvane
