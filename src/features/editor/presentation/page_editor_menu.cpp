#include "features/editor/presentation/page_editor_menu.h"

namespace morvane {

MorvaneMenuGroups PageEditorMenu::groups(const State &state, const Actions &actions)
{
    const auto item = [](const QString &label, const QString &key, const std::function<void()> &run) {
        return MorvaneMenuAction(label, QString(), run).withKey(key);
    };

    MorvaneMenuGroup clipboard;
    if (state.hasSelection && !state.readOnly) {
        clipboard.append(item(QStringLiteral("Вырезать"), QStringLiteral("editor-menu-cut"), actions.cut)
                             .withTrailing(QStringLiteral("Ctrl+X")));
    }
    if (state.hasSelection) {
        clipboard.append(item(QStringLiteral("Копировать"), QStringLiteral("editor-menu-copy"), actions.copy)
                             .withTrailing(QStringLiteral("Ctrl+C")));
    }
    if (state.canPaste && !state.readOnly) {
        clipboard.append(item(QStringLiteral("Вставить"), QStringLiteral("editor-menu-paste"), actions.paste)
                             .withTrailing(QStringLiteral("Ctrl+V")));
    }
    clipboard.append(item(QStringLiteral("Выделить всё"), QStringLiteral("editor-menu-select-all"),
        actions.selectAll)
                         .withTrailing(QStringLiteral("Ctrl+A")));

    MorvaneMenuGroup notes;
    if (state.canAddNote) {
        notes.append(item(QStringLiteral("Добавить заметку"), QStringLiteral("editor-menu-add-note"),
            actions.addNote)
                         .withEnabled(state.hasSelection));
    }

    const MorvaneMenuGroup marks {
        item(QStringLiteral("Полужирный"), QStringLiteral("editor-menu-bold"), actions.bold)
            .withTrailing(QStringLiteral("Ctrl+B"))
            .withEnabled(state.hasSelection),
        item(QStringLiteral("Курсив"), QStringLiteral("editor-menu-italic"), actions.italic)
            .withTrailing(QStringLiteral("Ctrl+I"))
            .withEnabled(state.hasSelection),
        item(QStringLiteral("Зачёркнутый"), QStringLiteral("editor-menu-strikethrough"),
            actions.strikethrough)
            .withEnabled(state.hasSelection),
    };
    const MorvaneMenuGroup types {
        item(QStringLiteral("Заголовок"), QStringLiteral("editor-menu-heading"), actions.heading),
        item(QStringLiteral("Цитата"), QStringLiteral("editor-menu-blockquote"), actions.blockquote),
    };
    return { clipboard, notes, marks, types };
}

} // namespace morvane
