// The small card over a character's name that the author clicked in the manuscript: who it is,
// a line about them, a few counts, and a way into the character's details.
#pragma once

#include "features/characters/domain/book_character.h"

#include <QByteArray>
#include <QFuture>
#include <QPoint>

#include <optional>

class QWidget;

namespace morvane {

// True when the author chose "Открыть персонажа"; false when the card was dismissed.
QFuture<bool> showCharacterCanvasCard(QWidget *context, QPoint globalPosition,
    const BookCharacter &character, qsizetype mentionCount,
    const std::optional<QByteArray> &thumbnail);

// The card's body: the summary, else the description, else "Описание пока не заполнено.".
QString characterCanvasBody(const BookCharacter &character);

} // namespace morvane
