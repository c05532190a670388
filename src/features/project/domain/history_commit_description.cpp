/*
 * Turns a history commit into the kind, title and description shown to the author. A version name
 * decides the result first; otherwise the commit message is compared with fixed prefixes and whole
 * messages, and whatever matches none is taken as the author's own fixation. The prefixes
 * therefore have to stay exactly as the code that writes the commits spells them, including case
 * and the space after the colon.
 */
#include "features/project/domain/history_commit_description.h"

namespace morvane {

HistoryCommitDescription describeHistoryCommit(const QString &message,
                                               const std::optional<QString> &versionName,
                                               const std::optional<QString> &versionComment)
{
    using Kind = ProjectHistoryKind;
    if (versionName) {
        // A version named exactly "1" is shown as the initial one; any other name is its own
        // title.
        const QString title = *versionName == u"1" ? QStringLiteral("Начальная версия")
                                                   : *versionName;
        // An empty comment is treated like a missing one, so the description is not left blank.
        const QString description = versionComment && !versionComment->isEmpty()
            ? *versionComment
            : QStringLiteral("Версия сохранена вручную");
        return {Kind::version, title, description};
    }

    // Gives what follows the prefix, or none when the message starts otherwise. "Save: Пролог"
    // yields "Пролог", shown as "Изменено: «Пролог»". An empty remainder still counts as a match,
    // since the tests below ask whether there is a value, not what it holds.
    const auto rest = [&message](QStringView prefix) -> std::optional<QString> {
        if (!message.startsWith(prefix))
            return std::nullopt;
        return message.mid(prefix.size());
    };
    if (auto x = rest(u"Save: "))
        return {Kind::automatic, QStringLiteral("Работа над текстом"),
                QStringLiteral("Изменено: «%1»").arg(*x)};
    if (auto x = rest(u"Create project: "))
        return {Kind::projectCreated, QStringLiteral("Создан проект"), *x};
    // Only the match matters here; the rest of the message is not shown.
    if (rest(u"Move page: "))
        return {Kind::structure, QStringLiteral("Изменена структура книги"),
                QStringLiteral("Страница перемещена")};
    if (auto x = rest(u"Add chapter: "))
        return {Kind::structure, QStringLiteral("Добавлен текст"), *x};
    if (rest(u"Delete chapter: "))
        return {Kind::structure, QStringLiteral("Удалён текст"),
                QStringLiteral("Структура рукописи обновлена")};
    // Compared whole, so a longer message that merely begins this way is not taken for a restored
    // book.
    if (message == u"Restore book")
        return {Kind::structure, QStringLiteral("Книга восстановлена"),
                QStringLiteral("Текст и его порядок возвращены из истории")};
    if (message == u"Reorder chapters")
        return {Kind::structure, QStringLiteral("Изменён порядок"),
                QStringLiteral("Структура рукописи обновлена")};
    if (auto x = rest(u"Settings: "))
        return {Kind::automatic, QStringLiteral("Изменены параметры книги"), *x};
    if (auto x = rest(u"Страховка: "))
        return {Kind::structure, QStringLiteral("Страховочная фиксация"), *x};
    return {Kind::fixation, message, QStringLiteral("Изменения зафиксированы автором")};
}

ProjectHistoryDocumentChangeKind historyDocumentChangeKind(const QString &kind)
{
    if (kind == u"added")
        return ProjectHistoryDocumentChangeKind::added;
    if (kind == u"removed")
        return ProjectHistoryDocumentChangeKind::removed;
    // Any other word, an unknown one included, reads as modified.
    return ProjectHistoryDocumentChangeKind::modified;
}

} // namespace morvane
