/*
 * Builds the menu afresh from a snapshot of the editor's state and a set of callbacks, keeping
 * nothing between calls. The state decides in two ways: some items are left out when they don't
 * apply, others stay in place but are disabled. The callbacks are handed to the items and none is
 * run here.
 */
#include "features/editor/presentation/page_editor_menu.h"

#include "core/ui/morvane_icons.h"

namespace morvane {

MorvaneMenuGroups PageEditorMenu::groups(const State &state, const Actions &actions)
{
    // Gives every item its label, icon, callback and key in one place; the shortcut text and
    // enabled state are chained on by the items that need them.
    const auto item = [](const QString &label, const QString &icon, const QString &key,
                          const std::function<void()> &run) {
        return MorvaneMenuAction(label, icon, run).withKey(key);
    };

    MorvaneMenuGroup clipboard;
    // Cutting changes the text, so it needs an editable place as well as a selection. With a
    // selection in a read-only block and text on the clipboard, this group holds just copy and
    // select all.
    if (state.hasSelection && !state.readOnly) {
        clipboard.append(item(QStringLiteral("Вырезать"), icons::kScissors, QStringLiteral("editor-menu-cut"), actions.cut)
                             .withTrailing(QStringLiteral("Ctrl+X")));
    }
    if (state.hasSelection) {
        clipboard.append(item(QStringLiteral("Копировать"), icons::kCopy, QStringLiteral("editor-menu-copy"), actions.copy)
                             .withTrailing(QStringLiteral("Ctrl+C")));
    }
    if (state.canPaste && !state.readOnly) {
        clipboard.append(item(QStringLiteral("Вставить"), icons::kClipboardPaste, QStringLiteral("editor-menu-paste"), actions.paste)
                             .withTrailing(QStringLiteral("Ctrl+V")));
    }
    // Added without a condition, so this group is never empty.
    clipboard.append(item(QStringLiteral("Выделить всё"), icons::kSelectAll, QStringLiteral("editor-menu-select-all"),
        actions.selectAll)
                         .withTrailing(QStringLiteral("Ctrl+A")));

    MorvaneMenuGroup notes;
    // Without note support the item is absent and the group stays empty; with it, a collapsed
    // selection only disables the item.
    if (state.canAddNote) {
        notes.append(item(QStringLiteral("Добавить заметку"), icons::kNotes, QStringLiteral("editor-menu-add-note"),
            actions.addNote)
                         .withEnabled(state.hasSelection));
    }

    const MorvaneMenuGroup marks {
        item(QStringLiteral("Полужирный"), icons::kBold, QStringLiteral("editor-menu-bold"), actions.bold)
            .withTrailing(QStringLiteral("Ctrl+B"))
            .withEnabled(state.hasSelection),
        item(QStringLiteral("Курсив"), icons::kItalic, QStringLiteral("editor-menu-italic"), actions.italic)
            .withTrailing(QStringLiteral("Ctrl+I"))
            .withEnabled(state.hasSelection),
        item(QStringLiteral("Зачёркнутый"), icons::kStrikethrough, QStringLiteral("editor-menu-strikethrough"),
            actions.strikethrough)
            .withEnabled(state.hasSelection),
    };
    // Unlike the marks, these don't depend on a selection.
    const MorvaneMenuGroup types {
        item(QStringLiteral("Заголовок"), icons::kHeading, QStringLiteral("editor-menu-heading"), actions.heading),
        item(QStringLiteral("Цитата"), icons::kQuote, QStringLiteral("editor-menu-blockquote"), actions.blockquote),
    };
    // Four groups are returned in this order even when the notes group is empty, so the positions
    // of the later ones don't shift.
    return { clipboard, notes, marks, types };
}

} // namespace morvane
