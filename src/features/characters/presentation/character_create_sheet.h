// The form of a new character: name, role and a line about the character.
#pragma once

#include "features/characters/domain/book_character.h"

#include <QFuture>

#include <optional>

class QWidget;

namespace morvane {

class WorkspaceCharactersService;

// The created character, or none when the author cancelled.
QFuture<std::optional<BookCharacter>> showCharacterCreateSheet(
    QWidget *context, WorkspaceCharactersService *characters);

} // namespace morvane
