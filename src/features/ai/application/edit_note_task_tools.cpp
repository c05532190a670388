// How the agent changes prose (proposals through the edits service, or a regular-expression
// replace over the open chapter), leaves notes and manages the author's tasks. The tools only
// translate arguments and results; the services own the data.
#include "core/base/background.h"
#include "core/base/delivered_to.h"
#include "core/base/future_coroutine.h"
#include "features/ai/application/book_tool_kit.h"
#include "features/ai/application/book_tools.h"
#include "features/ai/application/regex_replace.h"
#include "features/edits/application/edits_service.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/notes/application/notes_service.h"
#include "features/tasks/application/tasks_service.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace morvane::book_tools {
namespace {

using OpenChapterId = std::function<std::optional<QString>()>;

// Words one service error for the tool that met it: append selects the propose_append text,
// otherwise the correction text is used. For a correction, useAppend sends the agent on to
// propose_append by name. The switch has no default, so a value outside the listed cases reaches
// the last return and gives an empty message.
QString proposalMessage(EditProposalError error, bool append)
{
    switch (error) {
    case EditProposalError::anchorNotFound:
        return append ? QStringLiteral("Якорь не найден.") : QStringLiteral("Цитата не найдена в открытой главе.");
    case EditProposalError::chapterUnavailable:
        return QStringLiteral("Глава недоступна.");
    case EditProposalError::emptyContent:
        return append ? QStringLiteral("content пуст.") : QStringLiteral("Пустой текст корректировки.");
    case EditProposalError::useAppend:
        return append ? QStringLiteral("Неприменимо к propose_append.")
                      : QStringLiteral("Это новый текст, а не правка написанного: вызовите propose_append "
                                       "(afterPageId — только если нужно место в середине главы). Якорить "
                                       "прозу на заголовок нельзя.");
    }
    return {};
}

// Accepts the three lower-case names exactly as correctionSchema lists them; a new kind has to be
// added in both places. A non-string or an unknown name gives nullopt, and each caller words its
// own refusal.
std::optional<BookEditKind> correctionKind(const Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    const std::string name = value.get<std::string>();
    if (name == "replace")
        return BookEditKind::replace;
    if (name == "insert")
        return BookEditKind::insert;
    if (name == "delete")
        return BookEditKind::delete_;
    return std::nullopt;
}

// One correction whose arguments have already been checked. Occurrence counts from zero: 0 is the
// first match of the quote, 2 the third.
struct Correction
{
    BookEditKind kind;
    QString quote;
    QString replacement;
    QString reason;
    int occurrence;
};

// Asks for the open chapter at the moment of the call, so within a batch each correction names the
// chapter open when its turn comes. With no chapter open the service receives an empty id.
QFuture<EditProposalResult> propose(EditsService *edits, const OpenChapterId &openChapterId, const Correction &c)
{
    return edits->proposeEdit(openChapterId().value_or(QString()), c.kind, c.quote, c.replacement, c.reason,
        c.occurrence);
}

// The two cases are kept apart because they are answered differently: malformed tells the agent to
// correct its argument, while noSuchMatch is reported as a quote that was not found.
enum class OccurrenceProblem { malformed, noSuchMatch };

QString malformedCorrection()
{
    return QStringLiteral("Некорректные replacement, reason или anchorOccurrence.");
}

// Which match of the quote a correction means; the first when it names none. A negative number
// is a malformed argument, as the schema says; a number past the last match (or beyond any
// chapter) is the quote not found. Never another match in its place.
std::variant<int, OccurrenceProblem> anchorOccurrenceOf(const Json &correction)
{
    const auto given = correction.find("anchorOccurrence");
    // Only a missing key means the first match. An explicit null is present, so it goes on to the
    // type checks below and ends as malformed.
    if (given == correction.end())
        return 0;
    // Parsed non-negative integers are held as unsigned by the JSON library, so this is the usual
    // path. The comparison is made in 64 bits before narrowing: 2147483647 is returned as it is,
    // while 2147483648 becomes noSuchMatch instead of wrapping to a negative int.
    if (given->is_number_unsigned())
        return given->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<int>::max())
            ? std::variant<int, OccurrenceProblem>(int(given->get<std::uint64_t>()))
            : OccurrenceProblem::noSuchMatch;
    // What arrives here is a signed integer or not an integer at all: -1, 1.5, "2" and null are
    // all malformed. The type test has to come first, because reading a number out of a string
    // would throw.
    if (!given->is_number_integer() || given->get<qint64>() < 0)
        return OccurrenceProblem::malformed;
    // A non-negative value can still be stored as signed when the JSON was built in code from a
    // signed integer, so the upper bound is checked again for this path.
    const qint64 occurrence = given->get<qint64>();
    if (occurrence > std::numeric_limits<int>::max())
        return OccurrenceProblem::noSuchMatch;
    return int(occurrence);
}

// Shared by propose_edit, as its whole input, and by propose_edits, as the shape of each list
// item, so a change here alters both tools. Replacement and reason are left out of the required
// names, which lets a delete carry only its kind and quote.
Json correctionSchema()
{
    Json kind = typed("string");
    kind["enum"] = Json::array({ "replace", "insert", "delete" });
    Json occurrence = typed("integer");
    occurrence["minimum"] = 0;
    Json properties = Json::object();
    properties["kind"] = std::move(kind);
    properties["anchorQuote"] = typed("string");
    properties["anchorOccurrence"] = std::move(occurrence);
    properties["replacement"] = typed("string");
    properties["reason"] = typed("string");
    return objectSchema(std::move(properties), { QStringLiteral("kind"), QStringLiteral("anchorQuote") });
}

// The caller must have checked is_string first; the conversion throws on any other JSON type.
QString stringOf(const Json &value)
{
    return json::toQString(value.get<std::string>());
}

// Proposes the corrections in turn and reports on each one, so a refused item does not stop those
// after it. The arguments and the chapter callback are taken by value because a coroutine keeps
// such parameters in its own frame; references to the caller's objects could dangle after the
// first suspension.
QFuture<JsonValue> proposeEdits(
    EditsService *edits, OpenChapterId openChapterId, JsonValue arguments, QObject *owner)
{
    const Json &list = arguments.at("edits");
    // Repeats the limits of the schema built in proposalTools, and the two must be changed
    // together. An empty list or one of 21 items is turned down whole, before any correction is
    // proposed.
    if (!list.is_array() || list.empty() || list.size() > 20)
        co_return JsonValue(errorAnswer(QStringLiteral("Передайте от 1 до 20 корректировок.")));
    Json created = Json::array();
    Json errors = Json::array();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Json &item = list[i];
        Json entry = Json::object();
        entry["index"] = i;
        // Records the failure under the item's zero-based position in the request, so the agent
        // can tell which correction to send again. The entry is captured by reference and already
        // holds its index when this is called.
        const auto refuse = [&](const QString &message) {
            entry["error"] = text(message);
            errors.push_back(entry);
        };
        // This has to precede the lookups below, since value() throws on anything but a JSON
        // object.
        if (!item.is_object()) {
            refuse(QStringLiteral("Некорректный формат правки."));
            continue;
        }
        // A null default makes a missing key and a value of the wrong type fail the same test, so
        // one message covers both.
        const std::optional<BookEditKind> kind = correctionKind(item.value("kind", Json()));
        const Json quote = item.value("anchorQuote", Json());
        if (!kind || !quote.is_string() || quote.get<std::string>().empty()) {
            refuse(QStringLiteral("Нужны kind и непустой anchorQuote."));
            continue;
        }
        const Json replacement = item.value("replacement", Json());
        const Json reason = item.value("reason", Json());
        const std::variant<int, OccurrenceProblem> occurrence = anchorOccurrenceOf(item);
        const auto *problem = std::get_if<OccurrenceProblem>(&occurrence);
        // An optional field may be absent, but once present it must have the right type: leaving
        // out reason is accepted, while a reason of null or 5 is refused. The contains() calls are
        // what separate these cases, as both absence and null read as null above.
        if ((item.contains("replacement") && !replacement.is_string())
            || (item.contains("reason") && !reason.is_string())
            || (problem && *problem == OccurrenceProblem::malformed)) {
            refuse(malformedCorrection());
            continue;
        }
        // The malformed case has been dealt with, so only noSuchMatch can remain. An
        // anchorOccurrence of 3000000000, for instance, is answered as a quote not found without
        // calling the service.
        if (problem) {
            refuse(proposalMessage(EditProposalError::anchorNotFound, false));
            continue;
        }
        // Reading the int alternative cannot throw here, because both kinds of problem have
        // already moved on to the next item.
        const Correction correction { *kind, stringOf(quote), replacement.is_string() ? stringOf(replacement) : QString(),
            reason.is_string() ? stringOf(reason) : QString(), std::get<int>(occurrence) };
        // Each result is awaited before the next proposal is sent, so the service gets the
        // corrections in list order and never two from this call at once. Corrections already made
        // stay in place when a later one fails.
        const EditProposalResult result = co_await awaitOn(owner, propose(edits, openChapterId, correction));
        if (const auto *proposed = std::get_if<EditProposed>(&result)) {
            entry["editId"] = text(proposed->edit().id());
            created.push_back(std::move(entry));
        } else {
            refuse(proposalMessage(std::get<EditProposalFailed>(result).error(), false));
        }
    }
    Json answer = Json::object();
    // The count is read before the next line moves the array out. With three corrections of which
    // the second fails, the answer has createdCount 2, edits with indexes 0 and 2, and errors with
    // index 1; the errors key is left out when nothing failed.
    answer["createdCount"] = created.size();
    answer["edits"] = std::move(created);
    if (!errors.empty())
        answer["errors"] = std::move(errors);
    co_return JsonValue(std::move(answer));
}

// The service pointer and the chapter callback are copied into locals, and the handlers capture
// those by value. The tools therefore hold no reference to the dependencies object, which need not
// live as long as they do.
QList<MorvaneToolPointer> proposalTools(const BookToolDependencies &dependencies)
{
    EditsService *edits = dependencies.edits;
    const OpenChapterId openChapterId = dependencies.openChapterId;

    Json editsList = typed("array");
    editsList["minItems"] = 1;
    editsList["maxItems"] = 20;
    editsList["items"] = correctionSchema();
    Json editsProperties = Json::object();
    editsProperties["edits"] = std::move(editsList);

    Json appendProperties = Json::object();
    appendProperties["content"] = typed("string");
    appendProperties["afterPageId"] = typed("string");
    appendProperties["reason"] = typed("string");

    return {
        makeTool("propose_edit", ToolRisk::readOnly,
            QStringLiteral("Вносит корректировку в текст открытой главы. Правка применяется к тексту "
                           "сразу и видна автору как корректировка: он может посмотреть дифф, отменить "
                           "её или отозвать. kind: replace (заменить anchorQuote на replacement), insert "
                           "(вставить replacement после anchorQuote), delete (удалить anchorQuote). "
                           "reason — краткое объяснение для автора, зачем нужна правка."),
            correctionSchema(),
            [edits, openChapterId](const JsonValue &arguments, const ToolExecutionContext &context) -> QFuture<JsonValue> {
                const std::optional<BookEditKind> kind = correctionKind(arguments.at("kind"));
                if (!kind)
                    return failWith(QStringLiteral("kind должен быть replace, insert или delete."));
                // The whole argument object is passed, not the field, because anchorOccurrenceOf
                // must be able to tell a missing key from a null one.
                const std::variant<int, OccurrenceProblem> occurrence = anchorOccurrenceOf(arguments.json());
                if (const auto *problem = std::get_if<OccurrenceProblem>(&occurrence))
                    return failWith(*problem == OccurrenceProblem::malformed
                            ? malformedCorrection()
                            : proposalMessage(EditProposalError::anchorNotFound, false));
                // Arguments that were not given become empty text, so the service sees no
                // difference between an omitted reason and an empty one.
                const Correction correction { *kind, textArgument(arguments, "anchorQuote").value_or(QString()),
                    textArgument(arguments, "replacement").value_or(QString()),
                    textArgument(arguments, "reason").value_or(QString()), std::get<int>(occurrence) };
                return deliveredTo(context.owner(), propose(edits, openChapterId, correction))
                    .andThen([](const EditProposalResult &result) {
                        // The result holds one alternative or the other, so the success type is
                        // tested first and the failure is read only after that test has failed;
                        // std::get would throw on the wrong one.
                        if (const auto *proposed = std::get_if<EditProposed>(&result)) {
                            Json answer = Json::object();
                            answer["editId"] = text(proposed->edit().id());
                            return JsonValue(std::move(answer));
                        }
                        return JsonValue(errorAnswer(proposalMessage(std::get<EditProposalFailed>(result).error(), false)));
                    });
            }),
        makeTool("propose_edits", ToolRisk::readOnly,
            QStringLiteral("Пакетно вносит от 1 до 20 независимых корректировок открытой главы за один "
                           "вызов. Используйте вместо нескольких последовательных propose_edit. Каждая "
                           "правка применяется к тексту сразу и видна автору отдельной корректировкой, "
                           "которую он может отменить или отозвать. Для каждого элемента нужны kind и "
                           "точный anchorQuote; replacement и reason необязательны."),
            objectSchema(std::move(editsProperties), { QStringLiteral("edits") }),
            [edits, openChapterId](const JsonValue &arguments, const ToolExecutionContext &context) {
                return proposeEdits(edits, openChapterId, arguments, context.owner());
            }),
        makeTool("propose_append", ToolRisk::readOnly,
            QStringLiteral("Добавляет новый текст в открытую главу — так пишут с нуля и так дописывают "
                           "продолжение. Ничего цитировать не нужно: инструмент работает и на пустой "
                           "главе. Текст сразу ложится на холст как обычная проза, переносится по "
                           "страницам и виден автору как корректировка, которую он может отменить или "
                           "отозвать. По умолчанию текст встаёт в конец главы — обычно этого и "
                           "достаточно, вызывать list_pages заранее не нужно. afterPageId передавайте, "
                           "только если нужно вставить текст в середину главы, и только с pageId, "
                           "полученным из list_pages: выдуманный id будет проигнорирован. Абзацы "
                           "разделяйте пустой строкой. Правку уже написанного делайте через "
                           "propose_edit."),
            objectSchema(std::move(appendProperties), { QStringLiteral("content") }),
            [edits, openChapterId](const JsonValue &arguments, const ToolExecutionContext &context) {
                // The afterPageId is handed over as an optional, unlike the other arguments, so
                // that leaving it out stays distinct from giving an empty one.
                return deliveredTo(context.owner(),
                    edits->proposeAppend(openChapterId().value_or(QString()), textArgument(arguments, "afterPageId"),
                        textArgument(arguments, "content").value_or(QString()),
                        textArgument(arguments, "reason").value_or(QString())))
                    .andThen([](const EditProposalResult &result) {
                        const auto *proposed = std::get_if<EditProposed>(&result);
                        if (!proposed)
                            return JsonValue(errorAnswer(proposalMessage(std::get<EditProposalFailed>(result).error(), true)));
                        Json answer = Json::object();
                        answer["editId"] = text(proposed->edit().id());
                        // Reports the anchor the edit really took, which need not be the one the
                        // agent asked for. The key is absent when the edit has no anchor.
                        if (proposed->edit().anchorBlockId())
                            answer["afterPageId"] = text(*proposed->edit().anchorBlockId());
                        // A fallback is still a success, so it is answered with a note beside the
                        // editId and not as an error. An error would invite the agent to send the
                        // same text again and put it in the chapter twice.
                        if (proposed->anchorFallback())
                            answer["note"] = "Переданный afterPageId в главе не найден, текст поставлен в конец "
                                             "главы. Корректировка создана — не повторяйте её; pageId берите "
                                             "из list_pages.";
                        return JsonValue(std::move(answer));
                    });
            }),
    };
}

// Only describes the arguments and passes them on; the matching and the change are done by
// replaceInOpenChapter. A tool has a single risk level, so preview calls, which change nothing,
// carry the same one as real replacements.
MorvaneToolPointer replaceTextTool(const BookToolDependencies &dependencies)
{
    // The minimum of 1 applies only when the limit is given, since just pattern and replacement
    // are required.
    Json maxReplacements = typed("integer");
    maxReplacements["minimum"] = 1;
    Json properties = Json::object();
    properties["pattern"] = typed("string");
    properties["replacement"] = typed("string");
    properties["caseSensitive"] = typed("boolean");
    properties["multiLine"] = typed("boolean");
    properties["preview"] = typed("boolean");
    properties["maxReplacements"] = std::move(maxReplacements);
    return makeTool("replace_text", ToolRisk::reversibleWrite,
        QStringLiteral("Поиск и замена по всему тексту открытой главы регулярным выражением (синтаксис "
                       "PCRE2, как в Perl: классы \\w, \\d, \\s, свойства \\p{L}, группы и просмотр "
                       "вперёд и назад, юникод включён). pattern — регулярное выражение; replacement — "
                       "строка замены, поддерживает ссылки на группы $0–$9 и \\$ для буквального знака "
                       "доллара. caseSensitive по умолчанию true; multiLine влияет на ^ и $. С preview: "
                       "true инструмент только показывает число совпадений и примеры «было → станет», "
                       "ничего не меняя — начинайте с preview, если не уверены в шаблоне. "
                       "maxReplacements ограничивает число замен с начала главы. Замены применяются к "
                       "тексту сразу и видны автору как обычные незафиксированные изменения. Для "
                       "одиночной точечной правки используйте propose_edit; для другой главы сначала "
                       "откройте её через open_chapter."),
        objectSchema(std::move(properties), { QStringLiteral("pattern"), QStringLiteral("replacement") }),
        [controller = dependencies.editorController](const JsonValue &arguments, const ToolExecutionContext &context) {
            // What was captured is the function that finds the editor controller, not a
            // controller, so the choice of editor is not fixed when the registry is built.
            return replaceInOpenChapter(controller, arguments, context.owner());
        });
}

// The two tools work as a pair: the id that list_edits reports for a proposal is the editId that
// withdraw_edit expects.
QList<MorvaneToolPointer> proposalListTools(const BookToolDependencies &dependencies)
{
    EditsService *edits = dependencies.edits;
    return {
        makeTool("list_edits", ToolRisk::readOnly,
            QStringLiteral("Список ожидающих корректировок: что предложено, что на что меняется и почему. "
                           "Принять или отклонить их может только автор."),
            objectSchema(), [edits](const JsonValue &, const ToolExecutionContext &) {
                Json list = Json::array();
                for (const BookEdit &edit : edits->listEdits()) {
                    Json item = Json::object();
                    item["id"] = text(edit.id());
                    item["chapterId"] = text(edit.chapterId());
                    // Proposals without an anchor have no pageId key at all, so a reader of this
                    // list must not count on it.
                    if (edit.anchorBlockId())
                        item["pageId"] = text(*edit.anchorBlockId());
                    item["kind"] = bookEditKindName(edit.kind());
                    item["quote"] = text(edit.snippet());
                    item["replacement"] = text(edit.replacement());
                    item["reason"] = text(edit.reason());
                    list.push_back(std::move(item));
                }
                Json answer = Json::object();
                answer["edits"] = std::move(list);
                return ready(std::move(answer));
            }),
        makeTool("withdraw_edit", ToolRisk::reversibleWrite,
            QStringLiteral("Отзывает ранее предложенную корректировку (например, вы передумали или нашли "
                           "вариант лучше). Текст книги не меняется."),
            objectSchema(Json { { "editId", typed("string") } }, { QStringLiteral("editId") }),
            [edits](const JsonValue &arguments, const ToolExecutionContext &context) {
                // A withdrawal by the agent goes through the service's rejectEdit. Its result is a
                // plain bool, so false is the only failure there is to report, and it is worded as
                // an unknown id.
                return deliveredTo(context.owner(),
                    edits->rejectEdit(textArgument(arguments, "editId").value_or(QString())))
                    .andThen([](bool withdrawn) {
                        if (!withdrawn)
                            return JsonValue(errorAnswer(QStringLiteral("Корректировка с таким id не найдена.")));
                        Json answer = Json::object();
                        answer["withdrawn"] = true;
                        return JsonValue(std::move(answer));
                    });
            }),
    };
}

QList<MorvaneToolPointer> noteTools(const BookToolDependencies &dependencies)
{
    NotesService *notes = dependencies.notes;
    const OpenChapterId openChapterId = dependencies.openChapterId;
    return {
        makeTool("list_notes", ToolRisk::readOnly, QStringLiteral("Список заметок автора по всей книге."),
            objectSchema(), [notes](const JsonValue &, const ToolExecutionContext &) {
                Json list = Json::array();
                for (const BookNote &note : notes->listNotes()) {
                    Json item = Json::object();
                    item["id"] = text(note.id());
                    // The key is written even for a note without a chapter, with null as its
                    // value, unlike the optional keys of list_edits and list_tasks, which are
                    // dropped.
                    item["chapterId"] = note.chapterId() ? text(*note.chapterId()) : Json();
                    item["quote"] = text(note.snippet());
                    item["text"] = text(note.text());
                    list.push_back(std::move(item));
                }
                Json answer = Json::object();
                answer["notes"] = std::move(list);
                return ready(std::move(answer));
            }),
        makeTool("create_note", ToolRisk::reversibleWrite,
            QStringLiteral("Оставляет заметку на полях открытой главы. anchorQuote — точная цитата из "
                           "текста главы, к которой крепится заметка."),
            objectSchema(Json { { "anchorQuote", typed("string") }, { "text", typed("string") } },
                { QStringLiteral("anchorQuote"), QStringLiteral("text") }),
            [notes, openChapterId](const JsonValue &arguments, const ToolExecutionContext &context) {
                // The chapter is looked up when the tool runs, so the note goes to whichever
                // chapter is open then; with none open the service gets an empty id.
                return deliveredTo(context.owner(),
                    notes->createNote(textArgument(arguments, "anchorQuote").value_or(QString()),
                        openChapterId().value_or(QString()), textArgument(arguments, "text").value_or(QString())))
                    .andThen([](const NoteCreationResult &result) {
                        if (const auto *created = std::get_if<NoteCreated>(&result)) {
                            Json answer = Json::object();
                            answer["noteId"] = text(created->note().id());
                            return JsonValue(std::move(answer));
                        }
                        // Only anchorNotFound has wording of its own. Any other NoteCreationError
                        // is answered as an unavailable chapter, so a new error value would need
                        // its own branch here to be told apart.
                        return JsonValue(errorAnswer(
                            std::get<NoteCreationFailed>(result).error() == NoteCreationError::anchorNotFound
                                ? QStringLiteral("Цитата не найдена в открытой главе.")
                                : QStringLiteral("Глава недоступна.")));
                    });
            }),
    };
}

// "YYYY-MM-DD" exactly, naming a real day.
std::optional<QDate> parseDateOnly(const QString &value)
{
    // Being static, the pattern is built once, on first use. It fixes the number of digits, so
    // 2024-3-5 fails here and never reaches the calendar check.
    static const QRegularExpression shape(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const QRegularExpressionMatch match = shape.match(value);
    if (!match.hasMatch())
        return std::nullopt;
    // The captured groups are digits only, so toInt cannot fail on them. The shape alone does not
    // make a day: 2023-02-29 matches the pattern and is stopped by isValid.
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// The whole list is checked before the first status is changed, so a refused request leaves every
// task as it was. The arguments are held by value so that they outlast the suspensions in the
// loop.
QFuture<JsonValue> archiveTasks(TasksService *tasks, JsonValue arguments, QObject *owner)
{
    const Json &list = arguments.at("taskIds");
    if (!list.is_array() || list.empty() || list.size() > 100)
        co_return JsonValue(errorAnswer(QStringLiteral("Передайте от 1 до 100 id задач.")));
    QStringList ids;
    for (const Json &item : list) {
        // Non-strings and repeated ids are skipped silently at this point; the comparison of sizes
        // after the loop is what turns them into an error.
        if (item.is_string() && !ids.contains(stringOf(item)))
            ids.append(stringOf(item));
    }
    // A shorter result means something was skipped: ["a", "b", "a"] leaves 2 ids out of 3, and
    // ["a", 5] leaves 1 out of 2. Both are refused with the same message.
    if (std::size_t(ids.size()) != list.size())
        co_return JsonValue(errorAnswer(QStringLiteral("Все taskIds должны быть уникальными строками.")));
    QStringList archived;
    QStringList notFound;
    for (const QString &id : ids) {
        // Tasks are archived one after another, and a false result only files the id under
        // notFound. Nothing is rolled back: if b is unknown among a, b and c, then a and c are
        // still archived and archivedCount is 2.
        const bool done = co_await awaitOn(owner, tasks->setStatus(id, BookTaskStatus::archived));
        (done ? archived : notFound).append(id);
    }
    Json answer = Json::object();
    answer["archivedCount"] = archived.size();
    answer["archivedTaskIds"] = textList(archived);
    answer["notFoundTaskIds"] = textList(notFound);
    co_return JsonValue(std::move(answer));
}

// The clock comes as a pointer to const, so these tools can ask whether a run is grounded but
// cannot mark one themselves. Sharing its ownership keeps the clock alive for as long as
// create_task holds it.
QList<MorvaneToolPointer> taskTools(const BookToolDependencies &dependencies,
    const std::shared_ptr<const AuthorClock> &clock)
{
    TasksService *tasks = dependencies.tasks;

    Json priority = typed("string");
    priority["enum"] = Json::array({ "low", "normal", "high" });
    Json createProperties = Json::object();
    createProperties["title"] = typed("string");
    createProperties["priority"] = std::move(priority);
    createProperties["dueDate"] = typed("string", QStringLiteral("Точная дата из запроса, ГГГГ-ММ-ДД."));
    createProperties["dueInDays"] = typed("integer", QStringLiteral("Срок относительно сегодня; для «завтра» передайте 1."));

    // The bounds and the uniqueness stated here are enforced again in archiveTasks; keep the two
    // in step.
    Json taskIds = typed("array");
    taskIds["minItems"] = 1;
    taskIds["maxItems"] = 100;
    taskIds["uniqueItems"] = true;
    taskIds["items"] = typed("string");

    return {
        makeTool("list_tasks", ToolRisk::readOnly, QStringLiteral("Задачи автора в порядке срочности (без архивных)."),
            objectSchema(), [tasks](const JsonValue &, const ToolExecutionContext &) {
                Json list = Json::array();
                for (const BookTask &task : tasks->listTasks(false)) {
                    Json item = Json::object();
                    item["id"] = text(task.id());
                    item["title"] = text(task.title());
                    item["priority"] = bookTaskPriorityName(task.priority());
                    item["status"] = bookTaskStatusName(task.status());
                    if (task.dueDate())
                        item["dueDate"] = text(task.dueDate()->toIsoString());
                    list.push_back(std::move(item));
                }
                Json answer = Json::object();
                answer["tasks"] = std::move(list);
                return ready(std::move(answer));
            }),
        makeTool("create_task", ToolRisk::reversibleWrite,
            QStringLiteral("Ставит автору задачу. priority: low, normal или high. Перед любым сроком "
                           "сначала вызови get_current_datetime. Для относительного срока обязательно "
                           "используй dueInDays: сегодня = 0, завтра = 1, через неделю = 7. dueDate в "
                           "формате ГГГГ-ММ-ДД используй только, если автор сам назвал точную "
                           "календарную дату. Не передавай dueDate и dueInDays одновременно."),
            objectSchema(std::move(createProperties), { QStringLiteral("title") }),
            [tasks, clock](const JsonValue &arguments, const ToolExecutionContext &context) -> QFuture<JsonValue> {
                const bool hasDate = hasArgument(arguments, "dueDate");
                const bool hasDays = hasArgument(arguments, "dueInDays");
                // Presence alone decides, before either value is parsed, so a request with both
                // fields is refused even if they name the same day.
                if (hasDate && hasDays)
                    return failWith(QStringLiteral("Передайте либо dueDate, либо dueInDays, но не оба."));
                // A task without a due date needs no grounding and passes. The mark belongs to one
                // run id and can be lost when the clock clears its full set, in which case the
                // agent has to ask for the date again, as the message tells it.
                if ((hasDate || hasDays) && !clock->isGrounded(context.runId()))
                    return failWith(QStringLiteral("Текущая дата не проверена. Сначала вызовите "
                                                   "get_current_datetime, затем повторите create_task."));
                std::optional<QDateTime> due;
                // The clock is read once, and both the date and the time zone below come from that
                // reading, so a midnight passing during the call cannot mix two days.
                const QDateTime now = clock->now();
                if (const std::optional<qint64> days = integerArgument(arguments, "dueInDays")) {
                    // Both ends are allowed, and the check comes before the date arithmetic.
                    // Counted from 30 January, a value of 7 gives 6 February at midnight, and 0
                    // gives the current day. The limit does not apply to dueDate.
                    if (*days < 0 || *days > 3650)
                        return failWith(QStringLiteral("dueInDays должен быть от 0 до 3650."));
                    // Calendar days: a day across a clock change is still one day.
                    due = QDateTime(now.date().addDays(*days), QTime(0, 0), now.timeZone());
                } else if (const std::optional<QString> date = textArgument(arguments, "dueDate")) {
                    const std::optional<QDate> day = parseDateOnly(*date);
                    if (!day)
                        return failWith(QStringLiteral("dueDate должен быть датой в формате ГГГГ-ММ-ДД."));
                    // The day starts at midnight in the author's zone, the same rule as for
                    // dueInDays, so both ways of naming a day give the same moment.
                    due = QDateTime(*day, QTime(0, 0), now.timeZone());
                }
                // A missing priority or a name that is not recognised becomes normal and is not
                // reported as an error.
                const BookTaskPriority priority = bookTaskPriorityFromName(
                    textArgument(arguments, "priority").value_or(QString()).toStdString())
                                                      .value_or(BookTaskPriority::normal);
                const std::optional<UtcTime> dueTime
                    = due ? std::optional<UtcTime>(UtcTime::fromDateTime(*due)) : std::nullopt;
                // The day is taken from the local time and not from the UTC value: midnight on 10
                // March at UTC+3 is still 9 March in UTC. The continuation captures the string by
                // value because it may run after this handler has returned.
                const QString dueDay = due ? due->toString(QStringLiteral("yyyy-MM-dd")) : QString();
                return deliveredTo(context.owner(),
                    tasks->createTask(textArgument(arguments, "title").value_or(QString()), priority, dueTime))
                    .andThen([dueDay](const BookTask &task) {
                        Json answer = Json::object();
                        answer["taskId"] = text(task.id());
                        if (!dueDay.isEmpty())
                            answer["dueDate"] = text(dueDay);
                        return JsonValue(std::move(answer));
                    });
            }),
        makeTool("archive_tasks", ToolRisk::reversibleWrite,
            QStringLiteral("Переводит от 1 до 100 задач в архив за один вызов. Сначала получите "
                           "актуальные id через list_tasks. Возвращает отдельно архивированные и не "
                           "найденные id; задачи не удаляются и могут быть восстановлены."),
            objectSchema(Json { { "taskIds", std::move(taskIds) } }, { QStringLiteral("taskIds") }),
            [tasks](const JsonValue &arguments, const ToolExecutionContext &context) {
                return archiveTasks(tasks, arguments, context.owner());
            }),
    };
}

} // namespace

// Building the list calls no service. Each family only copies pointers and callbacks into its
// handlers, so they are first used when a tool is executed.
QList<MorvaneToolPointer> editNoteTaskTools(const BookToolDependencies &dependencies,
    const std::shared_ptr<const AuthorClock> &clock)
{
    // Registry order: notes, the three proposal tools, replace, the proposal list and withdrawal,
    // then tasks.
    QList<MorvaneToolPointer> tools = noteTools(dependencies);
    tools.append(proposalTools(dependencies));
    tools.append(replaceTextTool(dependencies));
    // The replace tool stands between the proposing tools and the tools that list and withdraw
    // proposals, which is why those come from two functions; joining them would change the
    // registry order.
    tools.append(proposalListTools(dependencies));
    tools.append(taskTools(dependencies, clock));
    return tools;
}

} // namespace morvane::book_tools
