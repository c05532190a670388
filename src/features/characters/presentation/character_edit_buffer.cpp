/*
 * Collects edits as functions and applies them to a freshly read character once typing pauses.
 * stage() queues an edit and starts its channel's timer, flushChannel() folds the queue into one
 * edit, and apply() reads, changes and writes. With the service or the character gone, apply()
 * writes nothing.
 */
#include "features/characters/presentation/character_edit_buffer.h"

#include "features/characters/application/characters_service.h"

#include <QTimer>

namespace morvane {

CharacterEditBuffer::CharacterEditBuffer(
    CharactersService *characters, QString characterId, QObject *parent)
    : QObject(parent)
    , m_characters(characters)
    , m_characterId(std::move(characterId))
{
}

CharacterEditBuffer::~CharacterEditBuffer()
{
    flush();
}

void CharacterEditBuffer::setCharacterId(const QString &id)
{
    if (id == m_characterId)
        return;
    // Must precede the new id: apply() looks the character up by m_characterId.
    flush();
    m_characterId = id;
}

void CharacterEditBuffer::stage(const QString &channel, const QString &key, Edit edit)
{
    Channel &waiting = m_channels[channel];
    if (!waiting.timer) {
        waiting.timer = new QTimer(this);
        waiting.timer->setSingleShot(true);
        waiting.timer->setInterval(kSaveDelayMs);
        // Captures the name, not the entry, since QHash may move entries when it grows.
        connect(waiting.timer, &QTimer::timeout, this,
            [this, channel] { flushChannel(channel); });
    }
    const auto same = std::find_if(waiting.edits.begin(), waiting.edits.end(),
        [&key](const auto &entry) { return entry.first == key; });
    // A replaced edit keeps its place in the queue.
    if (same != waiting.edits.end())
        same->second = std::move(edit);
    else
        waiting.edits.append({ key, std::move(edit) });
    // Restarts a running timer: edits at 0 and 300 ms are written together at 750 ms.
    waiting.timer->start();
}

void CharacterEditBuffer::flush()
{
    const QStringList channels = m_channels.keys();
    for (const QString &channel : channels)
        flushChannel(channel);
}

void CharacterEditBuffer::flushChannel(const QString &channel)
{
    const auto found = m_channels.find(channel);
    if (found == m_channels.end() || found->edits.isEmpty())
        return;
    found->timer->stop();
    // Taken out before writing, so a flush set off by the write finds nothing to write twice.
    const QList<std::pair<QString, Edit>> edits = std::exchange(found->edits, {});
    apply([&edits](const BookCharacter &character) {
        BookCharacter changed = character;
        for (const auto &[key, edit] : edits)
            changed = edit(changed);
        return changed;
    });
}

void CharacterEditBuffer::apply(const Edit &edit)
{
    if (!m_characters)
        return;
    const std::optional<BookCharacter> current = m_characters->get(m_characterId);
    if (!current)
        return;
    const BookCharacter changed = edit(*current);
    if (!(changed == *current))
        m_characters->update(changed);
}

bool CharacterEditBuffer::hasPending() const
{
    return std::any_of(m_channels.begin(), m_channels.end(),
        [](const Channel &channel) { return !channel.edits.isEmpty(); });
}

} // namespace morvane
