// The page editor's context menu: the clipboard items, adding a note, the marks over the
// selection and the block types, in four groups.
#pragma once

#include "core/ui/morvane_menu_action.h"

#include <functional>

namespace morvane {

class PageEditorMenu
{
public:
    struct State
    {
        bool hasSelection = false; // a selection that is not collapsed
        bool readOnly = false; // the caret is in a proposal block
        bool canPaste = false; // the clipboard holds text
        bool canAddNote = false; // someone adds notes
    };
    struct Actions
    {
        std::function<void()> cut;
        std::function<void()> copy;
        std::function<void()> paste;
        std::function<void()> selectAll;
        std::function<void()> addNote;
        std::function<void()> bold;
        std::function<void()> italic;
        std::function<void()> strikethrough;
        std::function<void()> heading;
        std::function<void()> blockquote;
    };

    static MorvaneMenuGroups groups(const State &state, const Actions &actions);
};

} // namespace morvane
