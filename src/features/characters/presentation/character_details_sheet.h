// The floating sheet beside the side panel that holds one character's details card. It follows
// the cast: a change of the character shows at once, a deleted character leaves it empty until
// it is closed. The sheets its card opens (prompts, the delete confirmation, the aliases and
// relationship sheets) cover the card, not the whole window.
#pragma once

#include "core/ui/morvane_side_sheet.h"
#include "features/characters/presentation/character_detail_card.h"

#include <memory>

namespace morvane {

class CharacterSheetSurface;

inline constexpr int kCharacterSheetMaxWidth = 720;
inline constexpr int kCharacterSheetMotionMs = 180;

class CharacterDetailsSheetController
{
public:
    // Closed already: there was no window to show it in.
    CharacterDetailsSheetController();
    explicit CharacterDetailsSheetController(CharacterSheetSurface *surface);

    // Writes what the author typed, then takes the sheet off the window; later calls do nothing.
    void close() const;
    bool isClosed() const;
    // The card on the sheet; null once closed or while the character is gone.
    CharacterDetailCard *card() const;
    CharacterSheetSurface *surface() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// `actions.close` is the sheet's own; the others are the workspace's.
CharacterDetailsSheetController showCharacterDetailsSheet(QWidget *context,
    WorkspaceCharactersService *characters, const QString &characterId,
    MorvaneSideSheetPlacement placement, CharacterChapterTitles chapters,
    CharacterDetailActions actions);

// The card's box for a host of `hostSize`: right-aligned to the placement, at most 720 wide and
// never closer than 8 pixels to the host's left edge.
QRect characterSheetGeometry(QSize hostSize, MorvaneSideSheetPlacement placement);

} // namespace morvane
