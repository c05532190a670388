// The other names under which the mention search finds a character: chips to remove, a prompt to
// add. Each change is stored at once; "Готово" only closes.
#pragma once

#include "features/characters/domain/book_character.h"

#include <QFuture>

class QWidget;

namespace morvane {

class WorkspaceCharactersService;

QFuture<void> showCharacterAliasesSheet(
    QWidget *context, WorkspaceCharactersService *characters, const BookCharacter &character);

} // namespace morvane
