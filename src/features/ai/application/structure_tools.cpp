// The agent creates, renames, reorders and deletes chapters through one structure service; each
// answer carries the chapters as they are afterwards.
#include "core/base/delivered_to.h"
#include "core/base/future_coroutine.h"
#include "features/ai/application/book_tool_kit.h"
#include "features/ai/application/book_tools.h"
#include "features/ai/domain/book_structure.h"


namespace morvane::book_tools {
namespace {

using Structure = std::shared_ptr<BookStructureService>;

// One call may not flood the book with chapters.
constexpr int kMaxCreatedChapters = 50;

// Expects answer to be an object already. openChapterId is JSON null when no chapter is open, so
// the key is present either way. A chapter's index is its zero-based position in the snapshot, the
// same counting that move_chapter uses for newIndex.
void putSnapshot(Json &answer, const BookStructureSnapshot &snapshot)
{
    answer["openChapterId"] = snapshot.openChapterId ? text(*snapshot.openChapterId) : Json();
    Json chapters = Json::array();
    for (qsizetype i = 0; i < snapshot.chapters.size(); ++i) {
        Json chapter = Json::object();
        chapter["index"] = i;
        chapter["id"] = text(snapshot.chapters[i].id);
        chapter["title"] = text(snapshot.chapters[i].title);
        chapters.push_back(std::move(chapter));
    }
    answer["chapters"] = std::move(chapters);
}

// A change the service refused is still a normal answer: success is false, error is present even
// when the service gave no message (it is then empty), and the chapters are listed as they are
// after a success.
JsonValue structureResult(const BookStructureChange &change)
{
    Json answer = Json::object();
    if (!change.success)
        answer["error"] = text(change.message.value_or(QString()));
    answer["success"] = change.success;
    if (change.chapterId)
        answer["chapterId"] = text(*change.chapterId);
    putSnapshot(answer, change.snapshot);
    return answer;
}

// Shared ending of the tools that make a single service call: the change is first brought to the
// context's owner, then mapped by structureResult. A change with success == false takes the same
// path, so it reaches the model as an answer and not as a failed future.
QFuture<JsonValue> answered(const ToolExecutionContext &context, QFuture<BookStructureChange> change)
{
    return deliveredTo(context.owner(), change).andThen(&structureResult);
}

// Creates the chapters one after another and gathers the outcome of each. structure and arguments
// are taken by value because a coroutine keeps such parameters in its frame; both are used again
// after a co_await, when the caller's own objects may be gone.
QFuture<JsonValue> createChapters(Structure structure, JsonValue arguments, QObject *owner)
{
    const Json &titles = arguments.at("titles");
    // The list needs at least one entry, or the loop would not fill last, whose snapshot goes into
    // the answer.
    if (!titles.is_array() || titles.empty())
        co_return JsonValue(errorAnswer(QStringLiteral("Передайте titles — непустой список названий глав.")));
    // Checked before the first creation, so a list of 51 titles creates nothing, while 50 passes.
    // The number is also spelled out in this message and in the tool's description; changing the
    // constant means changing both texts.
    if (titles.size() > kMaxCreatedChapters)
        co_return JsonValue(errorAnswer(QStringLiteral("За один вызов можно создать не больше 50 глав.")));
    Json created = Json::array();
    Json errors = Json::array();
    BookStructureChange last;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        // An entry that is not a string does not stop the batch: title stays unset and the service
        // is asked for a chapter without one.
        std::optional<QString> title;
        if (titles[i].is_string())
            title = json::toQString(titles[i].get<std::string>());
        // Waiting for each creation before asking for the next keeps the chapters in list order,
        // as each is added at the end of the book.
        last = co_await awaitOn(owner, structure->createChapter(title));
        Json entry = Json::object();
        entry["index"] = i;
        if (last.success) {
            entry["chapterId"] = text(last.chapterId.value_or(QString()));
            if (title)
                entry["title"] = text(*title);
            created.push_back(std::move(entry));
        } else {
            entry["error"] = text(last.message.value_or(QString()));
            errors.push_back(std::move(entry));
        }
    }
    Json answer = Json::object();
    // A failed entry neither stops the loop nor undoes the others. With three titles of which the
    // second fails, success is false, createdCount is 2, created holds the indexes 0 and 2, and
    // errors holds index 1.
    answer["success"] = errors.empty();
    answer["createdCount"] = created.size();
    answer["created"] = std::move(created);
    if (!errors.empty())
        answer["errors"] = std::move(errors);
    putSnapshot(answer, last.snapshot);
    co_return JsonValue(std::move(answer));
}

// Goes item by item like createChapters, with by-value parameters for the same reason; a bad item
// is noted in errors and the rest still run.
QFuture<JsonValue> renameChapters(Structure structure, JsonValue arguments, QObject *owner)
{
    const Json &renames = arguments.at("renames");
    if (!renames.is_array() || renames.empty())
        co_return JsonValue(errorAnswer(QStringLiteral("Передайте renames — непустой список переименований.")));
    Json renamed = Json::array();
    Json errors = Json::array();
    for (std::size_t i = 0; i < renames.size(); ++i) {
        const Json &item = renames[i];
        Json entry = Json::object();
        entry["index"] = i;
        // The order of the tests matters: operator[] on a const Json requires the key to exist, so
        // each contains must come before the matching lookup.
        if (!item.is_object() || !item.contains("chapterId") || !item["chapterId"].is_string()
            || !item.contains("title") || !item["title"].is_string()) {
            entry["error"] = "Нужны строковые chapterId и title.";
            errors.push_back(std::move(entry));
            continue;
        }
        const QString id = json::toQString(item["chapterId"].get<std::string>());
        // The renames run in list order, so if two items name the same chapter, the later title is
        // applied last.
        const BookStructureChange change = co_await awaitOn(
            owner, structure->renameChapter(id, json::toQString(item["title"].get<std::string>())));
        if (change.success) {
            entry["chapterId"] = text(id);
            renamed.push_back(std::move(entry));
        } else {
            entry["error"] = text(change.message.value_or(QString()));
            errors.push_back(std::move(entry));
        }
    }
    Json answer = Json::object();
    answer["success"] = errors.empty();
    answer["renamedCount"] = renamed.size();
    answer["renamed"] = std::move(renamed);
    if (!errors.empty())
        answer["errors"] = std::move(errors);
    co_return JsonValue(std::move(answer));
}

Json stringListProperties(const QStringList &names)
{
    Json properties = Json::object();
    for (const QString &name : names)
        properties[json::toStd(name)] = typed("string");
    return properties;
}

} // namespace

// Builds the six structure tools. Each handler captures its own copy of the shared pointer, so the
// service lives at least as long as the tools and does not depend on the dependencies object. None
// of the tools is read-only, so ToolGate asks the author before running them.
QList<MorvaneToolPointer> structureTools(const BookToolDependencies &dependencies)
{
    const Structure structure = dependencies.structure;

    Json titleItems = typed("array", QStringLiteral("Названия будущих глав в порядке создания."));
    titleItems["items"] = typed("string");
    titleItems["maxItems"] = kMaxCreatedChapters;
    Json titlesProperties = Json::object();
    titlesProperties["titles"] = std::move(titleItems);

    // Used both for the properties and for the required names, which makes the two fields
    // mandatory in rename_chapter and in each item of renames.
    const QStringList idAndTitle { QStringLiteral("chapterId"), QStringLiteral("title") };
    Json renameItem = objectSchema(stringListProperties(idAndTitle), idAndTitle);
    Json renameItems = typed("array");
    renameItems["items"] = std::move(renameItem);
    Json renamesProperties = Json::object();
    renamesProperties["renames"] = std::move(renameItems);

    Json moveProperties = Json::object();
    moveProperties["chapterId"] = typed("string");
    moveProperties["newIndex"] = typed("integer");

    return {
        makeTool("create_chapter", ToolRisk::reversibleWrite,
            QStringLiteral("Создаёт пустую главу в конце книги, автоматически добавляет в неё первую "
                           "пустую страницу с названием главы и открывает главу. Для первого текста "
                           "сразу вызовите propose_append; ни list_pages, ни create_page для этого не "
                           "нужны. title необязателен. Для изменения позиции затем используйте "
                           "move_chapter."),
            objectSchema(stringListProperties({ QStringLiteral("title") })),
            [structure](const JsonValue &arguments, const ToolExecutionContext &context) {
                // title is not listed as required here; without one the service gets an empty
                // optional and not an empty string.
                return answered(context, structure->createChapter(textArgument(arguments, "title")));
            }),
        makeTool("create_chapters", ToolRisk::reversibleWrite,
            QStringLiteral("Создаёт несколько пустых глав за один вызов, в конце книги, в порядке "
                           "списка. Для массовой перестройки структуры используйте этот батч вместо "
                           "серии одиночных create_chapter. После вызова открыта последняя созданная "
                           "глава. Не больше 50 глав за вызов."),
            objectSchema(std::move(titlesProperties), { QStringLiteral("titles") }),
            [structure](const JsonValue &arguments, const ToolExecutionContext &context) {
                return createChapters(structure, arguments, context.owner());
            }),
        makeTool("rename_chapter", ToolRisk::reversibleWrite,
            QStringLiteral("Меняет название главы по id. Текст главы остаётся прежним."),
            objectSchema(stringListProperties(idAndTitle), idAndTitle),
            [structure](const JsonValue &arguments, const ToolExecutionContext &context) {
                return answered(context, structure->renameChapter(textArgument(arguments, "chapterId").value_or(QString()),
                    textArgument(arguments, "title").value_or(QString())));
            }),
        makeTool("rename_chapters", ToolRisk::reversibleWrite,
            QStringLiteral("Переименовывает несколько глав за один вызов. Каждый пункт — chapterId из "
                           "list_chapters и новое название. Тексты глав не меняются."),
            objectSchema(std::move(renamesProperties), { QStringLiteral("renames") }),
            [structure](const JsonValue &arguments, const ToolExecutionContext &context) {
                return renameChapters(structure, arguments, context.owner());
            }),
        makeTool("move_chapter", ToolRisk::reversibleWrite,
            QStringLiteral("Перемещает главу на позицию newIndex в порядке чтения. Индексация "
                           "начинается с нуля; сначала вызовите list_chapters."),
            objectSchema(std::move(moveProperties), { QStringLiteral("chapterId"), QStringLiteral("newIndex") }),
            [structure](const JsonValue &arguments, const ToolExecutionContext &context) {
                // The fallback is -1 because 0 is a real position: a missing newIndex would
                // otherwise ask for a move to the front.
                return answered(context, structure->moveChapter(textArgument(arguments, "chapterId").value_or(QString()),
                    integerArgument(arguments, "newIndex").value_or(-1)));
            }),
        makeTool("delete_chapter", ToolRisk::destructive,
            QStringLiteral("Удаляет главу и весь её текст из текущей структуры книги. Это "
                           "разрушительная операция: перед вызовом проверьте id через list_chapters."),
            objectSchema(stringListProperties({ QStringLiteral("chapterId") }), { QStringLiteral("chapterId") }),
            [structure](const JsonValue &arguments, const ToolExecutionContext &context) {
                return answered(context, structure->deleteChapter(textArgument(arguments, "chapterId").value_or(QString())));
            }),
    };
}

} // namespace morvane::book_tools
