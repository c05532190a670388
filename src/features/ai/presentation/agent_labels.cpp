/*
 * Turns what the agent does into the Russian words the panel shows: tool names, failures, phases
 * of a run and the start of a dialogue. The functions are independent of one another and can be
 * called in any order; the one thing kept between calls is the table of tool labels, which is
 * filled once and then only read. Tool names and failures that match no rule still get a readable
 * text, while a phase outside the listed ones gives an empty string. The picker rows in the panel
 * header take their date line from here.
 */
#include "features/ai/presentation/agent_labels.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>

namespace morvane {
namespace {

// Maps the tool's exact name to a verb phrase in the infinitive, in lower case. The lookup is
// case-sensitive and matches whole names, so a renamed tool needs its key changed here too; until
// then it falls back to the spelling agentToolLabel() derives from the name.
const QHash<QString, QString> &toolLabels()
{
    // Built on the first call and kept until the program ends, so later lookups cost one hash
    // search and no rebuilding. C++ guarantees that the initialization runs once even if two
    // threads arrive together.
    static const QHash<QString, QString> labels {
        { QStringLiteral("ask_author"), QStringLiteral("спросить автора") },
        { QStringLiteral("get_current_datetime"), QStringLiteral("узнать дату и время") },
        { QStringLiteral("read_writing_guide"), QStringLiteral("прочитать руководство") },
        { QStringLiteral("get_project_info"), QStringLiteral("посмотреть сведения о книге") },
        { QStringLiteral("create_chapter"), QStringLiteral("создать главу") },
        { QStringLiteral("create_chapters"), QStringLiteral("создать главы") },
        { QStringLiteral("rename_chapter"), QStringLiteral("переименовать главу") },
        { QStringLiteral("rename_chapters"), QStringLiteral("переименовать главы") },
        { QStringLiteral("move_chapter"), QStringLiteral("переместить главу") },
        { QStringLiteral("delete_chapter"), QStringLiteral("удалить главу") },
        { QStringLiteral("list_pages"), QStringLiteral("посмотреть страницы") },
        { QStringLiteral("create_page"), QStringLiteral("создать страницу") },
        { QStringLiteral("move_page"), QStringLiteral("переместить страницу") },
        { QStringLiteral("move_page_to_chapter"), QStringLiteral("перенести страницу в другую главу") },
        { QStringLiteral("move_pages_to_chapter"), QStringLiteral("перенести страницы в главы") },
        { QStringLiteral("delete_page"), QStringLiteral("удалить страницу") },
        { QStringLiteral("delete_pages"), QStringLiteral("удалить страницы") },
        { QStringLiteral("propose_append"), QStringLiteral("предложить новый текст") },
        { QStringLiteral("propose_edit"), QStringLiteral("предложить корректировку") },
        { QStringLiteral("propose_edits"), QStringLiteral("предложить пакет корректировок") },
        { QStringLiteral("replace_text"), QStringLiteral("заменить текст") },
        { QStringLiteral("list_edits"), QStringLiteral("посмотреть корректировки") },
        { QStringLiteral("withdraw_edit"), QStringLiteral("отозвать корректировку") },
        { QStringLiteral("list_notes"), QStringLiteral("посмотреть заметки") },
        { QStringLiteral("create_note"), QStringLiteral("создать заметку") },
        { QStringLiteral("list_tasks"), QStringLiteral("посмотреть задачи") },
        { QStringLiteral("create_task"), QStringLiteral("создать задачу") },
        { QStringLiteral("archive_tasks"), QStringLiteral("архивировать задачи") },
        { QStringLiteral("read_chapter"), QStringLiteral("прочитать главу") },
        { QStringLiteral("list_chapters"), QStringLiteral("посмотреть структуру") },
        { QStringLiteral("get_open_chapter"), QStringLiteral("посмотреть открытую главу") },
        { QStringLiteral("open_chapter"), QStringLiteral("открыть главу") },
        { QStringLiteral("list_text_diagnostics"), QStringLiteral("проверить текст") },
        { QStringLiteral("search_book"), QStringLiteral("найти в книге") },
        { QStringLiteral("list_history"), QStringLiteral("посмотреть историю") },
        { QStringLiteral("read_chapter_snapshot"), QStringLiteral("прочитать главу из истории") },
        { QStringLiteral("diff_chapter_snapshot"), QStringLiteral("сравнить старую главу с текущей") },
        { QStringLiteral("diff_history_snapshot"), QStringLiteral("посмотреть изменения снимка") },
        { QStringLiteral("restore_page"), QStringLiteral("восстановить страницу") },
        { QStringLiteral("restore_chapter"), QStringLiteral("восстановить главу") },
        { QStringLiteral("restore_book"), QStringLiteral("восстановить книгу") },
        { QStringLiteral("list_characters"), QStringLiteral("посмотреть персонажей") },
        { QStringLiteral("get_character"), QStringLiteral("открыть досье персонажа") },
        { QStringLiteral("get_character_story_context"), QStringLiteral("проверить контекст персонажа") },
        { QStringLiteral("get_chapter_characters"), QStringLiteral("посмотреть состав главы") },
        { QStringLiteral("create_character"), QStringLiteral("создать персонажа") },
        { QStringLiteral("update_character"), QStringLiteral("обновить досье персонажа") },
        { QStringLiteral("delete_character"), QStringLiteral("удалить персонажа") },
        { QStringLiteral("update_character_voice"), QStringLiteral("обновить голос персонажа") },
        { QStringLiteral("add_character_alias"), QStringLiteral("добавить алиас персонажа") },
        { QStringLiteral("remove_character_alias"), QStringLiteral("удалить алиас персонажа") },
        { QStringLiteral("list_character_facts"), QStringLiteral("посмотреть факты персонажей") },
        { QStringLiteral("add_character_fact"), QStringLiteral("добавить факт персонажа") },
        { QStringLiteral("confirm_character_fact"), QStringLiteral("подтвердить факт персонажа") },
        { QStringLiteral("ignore_character_fact"), QStringLiteral("игнорировать факт персонажа") },
        { QStringLiteral("edit_character_fact"), QStringLiteral("изменить факт персонажа") },
        { QStringLiteral("delete_character_fact"), QStringLiteral("удалить факт персонажа") },
        { QStringLiteral("add_character_arc_point"), QStringLiteral("добавить точку арки") },
        { QStringLiteral("update_character_arc_point"), QStringLiteral("изменить точку арки") },
        { QStringLiteral("delete_character_arc_point"), QStringLiteral("удалить точку арки") },
        { QStringLiteral("set_character_custom_field"), QStringLiteral("изменить поле персонажа") },
        { QStringLiteral("delete_character_custom_field"), QStringLiteral("удалить поле персонажа") },
        { QStringLiteral("list_character_relationships"), QStringLiteral("посмотреть связи персонажей") },
        { QStringLiteral("add_character_relationship"), QStringLiteral("добавить связь персонажей") },
        { QStringLiteral("update_character_relationship"), QStringLiteral("изменить связь персонажей") },
        { QStringLiteral("delete_character_relationship"), QStringLiteral("удалить связь персонажей") },
        { QStringLiteral("rescan_character_mentions"), QStringLiteral("обновить упоминания персонажей") },
        { QStringLiteral("get_character_mentions"), QStringLiteral("посмотреть упоминания персонажа") },
        { QStringLiteral("remember"), QStringLiteral("запомнить") },
        { QStringLiteral("list_memories"), QStringLiteral("посмотреть память") },
        { QStringLiteral("forget_memory"), QStringLiteral("забыть запись") },
    };
    // Handing out a reference rather than a copy lets agentToolLabel() compare an iterator from
    // one call with the end from another: both belong to the same hash.
    return labels;
}

} // namespace

// Looks the name up and, failing that, makes a label out of the name itself. "read_chapter" is in
// the table and gives "прочитать главу"; a name absent from it, say "merge_two_pages", comes out
// as "merge two pages". An empty name stays empty.
QString agentToolLabel(const QString &toolName)
{
    // constFind() leaves the table as it is, whereas operator[] on a modifiable hash would insert
    // an empty label for each unknown name.
    const auto found = toolLabels().constFind(toolName);
    if (found != toolLabels().constEnd())
        return *found;
    // replace() edits the string in place, so it needs a copy of the const argument.
    QString shown = toolName;
    return shown.replace(QLatin1Char('_'), QLatin1Char(' '));
}

// Decides in two stages: the kind of failure first, then the HTTP status together with the
// provider's message. The order matters, because a timeout or a broken connection returns before
// the status is looked at, whatever it holds.
QString agentErrorText(const std::optional<AgentFailure> &error)
{
    // Shared by both ends of the function: no failure given, and a failure that no rule below
    // recognizes.
    const QString failed = QStringLiteral("Агент завершил работу с ошибкой.");
    // Must stay ahead of the switch, since everything after it dereferences the optional.
    if (!error)
        return failed;
    switch (error->kind()) {
    case AgentFailureKind::timeout:
        return QStringLiteral("Модель не ответила вовремя. Попробуйте ещё раз.");
    case AgentFailureKind::connection:
    // A certificate failure gets the same words as a lost connection, so the author is not told
    // the two apart.
    case AgentFailureKind::certificate:
        return QStringLiteral("Соединение с сервером модели оборвалось. Написанное сохранено — "
                              "попробуйте ещё раз.");
    // The remaining kinds are not decided here; they go on to the checks of status and message.
    default:
        break;
    }
    // A provider may name the cause in its own words inside an answer of another status.
    const int status = error->httpStatus();
    const QString &said = error->message();
    // Either sign is enough: status 400 with "Unauthorized" in the message is reported as a
    // refused token just like a plain 401. The search is case-sensitive, so "unauthorized" alone
    // does not match. As this test comes first, a 429 whose message contains "Unauthorized" also
    // gets the token text.
    if (status == 401 || said.contains(QLatin1String("Unauthorized")))
        return QStringLiteral("Сервер отклонил API-токен. Проверьте его в настройках агента.");
    // Works like the test above: status 500 with "Insufficient Balance" in the message is told as
    // an empty account, not as a plain failure.
    if (status == 402 || said.contains(QLatin1String("Insufficient Balance")))
        return QStringLiteral("На счёте провайдера модели закончились средства.");
    // Judged by the status alone; a message about request limits under another status ends in the
    // general text.
    if (status == 429)
        return QStringLiteral("Слишком много запросов подряд — подождите немного и повторите.");
    return failed;
}

// Gives the short status text for a phase, worded in the first person as if the agent itself were
// speaking.
QString agentRunPhaseLabel(AgentRunPhase phase)
{
    // There is no default branch on purpose of checking: compilers that warn about unhandled
    // enumerators can then point here when a phase is added.
    switch (phase) {
    case AgentRunPhase::waitingForModel:
        return QStringLiteral("Ожидаю модель");
    case AgentRunPhase::thinking:
        return QStringLiteral("Думаю");
    case AgentRunPhase::responding:
        return QStringLiteral("Пишу ответ");
    case AgentRunPhase::usingTool:
        return QStringLiteral("Выполняю действие");
    case AgentRunPhase::waitingForConfirmation:
        return QStringLiteral("Ожидаю подтверждения");
    case AgentRunPhase::waitingForAuthor:
        return QStringLiteral("Жду вашего ответа");
    }
    // Reached only by a value outside the cases above; without this line the function would end
    // with no return value for it.
    return QString();
}

// Formats the moment for the author's own clock. The year is left out, so the text serves for
// display and not for sorting or as a key.
QString agentSessionDate(UtcTime createdAt)
{
    // The shift to local time has to precede the formatting, because it can change the day as well
    // as the hour: 22:30 UTC on 31 December reads "01.01 01:30" at UTC+3. In the pattern, MM is
    // the month, mm the minutes and HH the 24-hour clock.
    return createdAt.toDateTime().toLocalTime().toString(QStringLiteral("dd.MM HH:mm"));
}

} // namespace morvane
