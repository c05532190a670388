// The portrait sheet: shows the character's portrait (or initials), picks a picture, frames a
// square of it in a round 300-pixel frame and stores it, or removes the portrait. Any failure is
// shown under the body in Russian and leaves the sheet ready for another try.
#pragma once

#include "features/characters/domain/book_character.h"

#include <QByteArray>
#include <QFuture>

#include <functional>
#include <optional>

class QWidget;

namespace morvane {

class WorkspaceCharactersService;

// The bytes of the picture the author picks, or none when the author cancels; fails with a
// CharacterPortraitException when the file is too large to take.
using CharacterImagePicker = std::function<QFuture<std::optional<QByteArray>>()>;

QFuture<std::optional<QByteArray>> pickCharacterImageFile(QWidget *parent);

// Completes when the sheet closes. Without a picker the file dialog asks.
QFuture<void> showCharacterPortraitSheet(QWidget *context,
    WorkspaceCharactersService *characters, const BookCharacter &character,
    CharacterImagePicker picker = {});

} // namespace morvane
