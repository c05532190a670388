#include "cast_fixture.h"
#include "core/model/project_json.h"
#include "features/ai/application/book_tools.h"
#include "features/characters/application/book_characters.h"
#include "features/characters/application/character_tools.h"
#include "features/characters/application/characters_service.h"
#include "features/ai/presentation/agent_labels.h"
#include "support/file_bytes.h"
#include "support/future_wait.h"
#include "support/test_registry.h"

#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace morvane;
using namespace morvane::test;

namespace {

// A book of two chapters and a cast of three: Анна (alias Аня) with a fact, an arc point and a
// custom field, Пётр Иванович, and Борис; Анна and Борис are related.
struct ToolBook
{
    QTemporaryDir folder;
    WorkspaceCharactersStore store { folder.path() };
    BookCharacters characters { store };
    ChapterDocumentList chapters;
    std::unique_ptr<WorkspaceCharactersService> service;
    QList<MorvaneToolPointer> tools;
    // Stands for the agent's run, which owns every tool call.
    QObject run;

    ToolBook()
    {
        BookCharacter anna = plainCharacter("char-anna", "Анна", { "Аня" });
        anna = anna.copyWith({ .summary = QStringLiteral("Героиня"),
            .facts = QList { CharacterFact("fact-1", "char-anna", "Любит чай", FactSource::detected,
                FactCertainty::candidate, fixtureTime()) },
            .arc = QList { CharacterArcPointEntry(
                "arc-1", "char-anna", "c1", "Начало", "", fixtureTime()) },
            .customFields = QList { CharacterCustomField("field-1", "Город Детства", "Тверь") },
            .modifiedAt = fixtureTime() });
        writeFileBytes(store.filePath(),
            WorkspaceCharactersStore::encode({ { anna, plainCharacter("char-petr", "Пётр Иванович"),
                                                   plainCharacter("char-boris", "Борис") },
                { relationship("rel-1", "char-anna", "char-boris") } }));
        settle(characters.load());
        QStringList many;
        for (int i = 0; i < 30; ++i)
            many.append(QStringLiteral("Анна пришла %1 раз.").arg(i));
        chapters = { { "c1", chapter("c1", many) },
            { "c2", chapter("c2", { "Пётр Иванович ждал Аню." }) } };
        service = std::make_unique<WorkspaceCharactersService>(
            characters,
            [this](const std::function<bool()> &) { return QtFuture::makeReadyFuture(chapters); },
            nullptr, nullptr);
        settle(service->rescan());
        tools = buildCharacterTools(*service);
    }

    MorvaneToolPointer tool(const QString &name) const
    {
        for (const MorvaneToolPointer &tool : tools) {
            if (tool->name() == name)
                return tool;
        }
        return nullptr;
    }

    // The answer, or "error: <message>" for an expected failure, "crash: …" for any other.
    Json call(const QString &name, const QByteArray &arguments)
    {
        const MorvaneToolPointer found = tool(name);
        if (!found)
            return json::toStd(QStringLiteral("no tool ") + name);
        QFuture<JsonValue> result = found->execute(JsonValue(Json::parse(arguments.toStdString())),
            ToolExecutionContext(QStringLiteral("run-1"), {}, &run));
        if (!settle(result))
            return "unfinished";
        try {
            return result.result().json();
        } catch (const ToolArgumentError &error) {
            return json::toStd(QStringLiteral("error: ") + error.message());
        } catch (const ToolStateError &error) {
            return json::toStd(QStringLiteral("error: ") + error.message());
        } catch (const std::exception &error) {
            return std::string("crash: ") + error.what();
        }
    }
};

QString keysOf(const Json &value)
{
    if (value.is_array())
        return value.empty() ? QStringLiteral("[]") : QStringLiteral("[] ") + keysOf(value[0]);
    if (!value.is_object())
        return QString::fromStdString(value.dump());
    QStringList keys;
    for (const auto &[key, member] : value.items())
        keys.append(QString::fromStdString(key));
    return keys.join(u',');
}

// Json is compared as its text: QTest cannot compare it directly.
QString d(const Json &value)
{
    return QString::fromStdString(value.dump());
}

QString errorOf(const Json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

} // namespace

class TestCharacterTools : public QObject
{
    Q_OBJECT

private slots:
    // The agent panel names every character tool in Russian.
    void everyToolHasARussianLabel()
    {
        ToolBook book;
        static const QRegularExpression russian(QStringLiteral("^[а-яё ]+$"));
        for (const MorvaneToolPointer &tool : book.tools)
            QVERIFY2(russian.match(agentToolLabel(tool->name())).hasMatch(), qPrintable(tool->name()));
    }

    void toolsInOrderWithTheirSchemas()
    {
        ToolBook book;
        QStringList names;
        QStringList risks;
        for (const MorvaneToolPointer &tool : book.tools) {
            names.append(tool->name());
            risks.append(tool->risk() == ToolRisk::readOnly     ? "R"
                    : tool->risk() == ToolRisk::reversibleWrite ? "W"
                                                                : "D");
        }
        QCOMPARE(names,
            QStringList({ "list_characters", "get_character", "create_character",
                "update_character", "update_character_voice", "add_character_arc_point",
                "update_character_arc_point", "delete_character_arc_point",
                "set_character_custom_field", "delete_character_custom_field", "delete_character",
                "add_character_alias", "remove_character_alias", "list_character_facts",
                "add_character_fact", "confirm_character_fact", "ignore_character_fact",
                "delete_character_fact", "edit_character_fact", "list_character_relationships",
                "add_character_relationship", "update_character_relationship",
                "delete_character_relationship", "get_chapter_characters",
                "get_character_story_context", "rescan_character_mentions",
                "get_character_mentions" }));
        QCOMPARE(risks.join(QString()), QStringLiteral("RRWWWWWWWWDWWRWWWWWRWWWRRRR"));
        const Json getSchema = book.tool("get_character")->inputSchema().json();
        QVERIFY(!getSchema.contains("required"));
        QCOMPARE(getSchema["properties"]["id"]["description"].get<std::string>(),
            std::string("Внутренний id, точное имя или алиас персонажа."));
        const Json relationSchema = book.tool("add_character_relationship")->inputSchema().json();
        QCOMPARE(relationSchema["required"].dump(),
            std::string(R"(["fromCharacterId","toCharacterId","kind"])"));
        QCOMPARE(relationSchema["properties"]["kind"]["enum"].size(), 11u);
        QCOMPARE(book.tool("ignore_character_fact")->description(),
            QStringLiteral("Игнорирует факт персонажа."));

        // Behind the book's own tools, none of them replaced and none replacing one.
        BookToolDependencies dependencies;
        const qsizetype bookTools = buildBookToolRegistry(dependencies).tools().size();
        dependencies.appendedTools = book.tools;
        const QList<MorvaneToolPointer> all = buildBookToolRegistry(dependencies).tools();
        QCOMPARE(all.size(), bookTools + 27);
        QStringList appended;
        for (const MorvaneToolPointer &tool : all.mid(bookTools))
            appended.append(tool->name());
        QCOMPARE(appended, names);
    }

    void answerKeys_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<QString>("keys");
        const QString summary = "id,name,role,summary,goal,currentState,mentionCount,"
                                "firstChapterId,lastChapterId";
        const QString card = "id,name,role,summary,aliases,description,age,appearance,"
                             "personality,goal,fear,motivation,innerConflict,secrets,currentState,"
                             "authorNotes,voice,facts,arc,customFields,hasPortrait,createdAt,"
                             "modifiedAt";
        const QString fact = "id,characterId,statement,source,certainty,originChapterId,"
                             "originSnippet,createdAt,metadata";
        const QString relation = "id,fromCharacterId,toCharacterId,kind,state,description,"
                                 "hidden,createdAt";
        QTest::newRow("list") << "list_characters" << QByteArray("{}") << "[] " + summary;
        QTest::newRow("get") << "get_character" << QByteArray(R"({"id": "Аня"})")
                             << card + ",mentions,relationships";
        QTest::newRow("create") << "create_character" << QByteArray(R"({"name": "Вера"})") << card;
        QTest::newRow("update") << "update_character" << QByteArray(R"({"id": "char-boris"})")
                                << card;
        QTest::newRow("voice") << "update_character_voice" << QByteArray(R"({"id": "Борис"})")
                               << "shortSentences,avoidsDirectAnswers,colloquial,"
                                  "avoidsForeignWords,rarelyUsesNames,customTraits";
        QTest::newRow("arc")
            << "add_character_arc_point"
            << QByteArray(R"({"id": "Анна", "chapterId": "c2", "title": "T", "description": " "})")
            << "id,chapterId,title,description,createdAt";
        QTest::newRow("arc update") << "update_character_arc_point"
                                    << QByteArray(R"({"id": "Анна", "arcPointId": "arc-1"})")
                                    << "id,chapterId,title,description,createdAt";
        QTest::newRow("arc delete")
            << "delete_character_arc_point"
            << QByteArray(R"({"id": "Анна", "arcPointId": "arc-1"})") << "deleted,arcPointId";
        QTest::newRow("field") << "set_character_custom_field"
                               << QByteArray(R"({"id": "Анна", "label": "Рост", "value": "1"})")
                               << "id,label,value";
        QTest::newRow("field delete")
            << "delete_character_custom_field"
            << QByteArray(R"({"id": "Анна", "fieldId": "field-1"})") << "deleted,fieldId";
        QTest::newRow("delete") << "delete_character" << QByteArray(R"({"id": "Борис"})")
                                << "deleted";
        QTest::newRow("alias") << "add_character_alias"
                               << QByteArray(R"({"id": "Борис", "alias": "Боря"})") << "aliases";
        QTest::newRow("facts") << "list_character_facts" << QByteArray("{}")
                               << "[] characterId,characterName,id,statement,source,certainty,"
                                  "originChapterId,originSnippet,createdAt,metadata";
        QTest::newRow("fact") << "add_character_fact"
                              << QByteArray(R"({"id": "Анна", "statement": "Ест"})") << fact;
        QTest::newRow("confirm") << "confirm_character_fact"
                                 << QByteArray(R"({"id": "Анна", "factId": "fact-1"})")
                                 << "updated";
        QTest::newRow("relations") << "list_character_relationships" << QByteArray("{}")
                                   << "[] " + relation + ",fromName,toName";
        QTest::newRow("relation")
            << "add_character_relationship"
            << QByteArray(
                   R"({"fromCharacterId": "Анна", "toCharacterId": "char-petr", "kind": "debt"})")
            << relation;
        QTest::newRow("relation update")
            << "update_character_relationship" << QByteArray(R"({"id": "rel-1"})") << relation;
        QTest::newRow("relation delete")
            << "delete_character_relationship" << QByteArray(R"({"id": "rel-1"})") << "deleted";
        QTest::newRow("chapter") << "get_chapter_characters" << QByteArray(R"({"chapterId": "c2"})")
                                 << "chapterId,characterCount,characters";
        QTest::newRow("story")
            << "get_character_story_context" << QByteArray(R"({"id": "Анна"})")
            << "id,name,role,summary,personality,goal,fear,motivation,innerConflict,secrets,"
               "currentState,voice,confirmedFacts,candidateFacts,arc,relationships,mentionCount,"
               "firstChapterId,lastChapterId,recentMentions";
        QTest::newRow("rescan") << "rescan_character_mentions" << QByteArray("{}")
                                << "characters,mentions";
        QTest::newRow("mentions") << "get_character_mentions"
                                  << QByteArray(R"({"id": "Анна", "limit": 3})")
                                  << "characterId,characterName,totalCount,count,offset,hasMore,"
                                     "nextOffset,mentions";
    }
    void answerKeys()
    {
        QFETCH(QString, tool);
        QFETCH(QByteArray, arguments);
        QFETCH(QString, keys);
        ToolBook book;
        QCOMPARE(keysOf(book.call(tool, arguments)), keys);
    }

    // Expected failures are Russian answers for the model and change nothing.
    void errors_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("id missing")
            << "get_character" << QByteArray("{}") << "Аргумент id должен быть строкой.";
        QTest::newRow("id null") << "delete_character" << QByteArray(R"({"id": null})")
                                 << "Аргумент id должен быть строкой.";
        QTest::newRow("id a number")
            << "get_character" << QByteArray(R"({"id": 5})") << "Аргумент id должен быть строкой.";
        QTest::newRow("unknown") << "get_character" << QByteArray(R"({"id": "Никто"})")
                                 << "Персонаж «Никто» не найден. Сначала вызовите list_characters.";
        QTest::newRow("blank name") << "create_character" << QByteArray(R"({"name": "  "})")
                                    << "Аргумент name не может быть пустым.";
        QTest::newRow("role") << "create_character"
                              << QByteArray(R"({"name": "В", "role": "Hero"})")
                              << "Неизвестная роль «Hero». Допустимо: protagonist, antagonist, "
                                 "supporting, narrator, custom.";
        QTest::newRow("rename blank")
            << "update_character" << QByteArray(R"({"id": "Анна", "name": " "})")
            << "Аргумент name не может быть пустым.";
        QTest::newRow("negative age")
            << "update_character" << QByteArray(R"({"id": "Анна", "age": -1})")
            << "Возраст не может быть отрицательным.";
        QTest::newRow("age as text")
            << "update_character" << QByteArray(R"({"id": "Анна", "age": "сорок"})")
            << "Аргумент age должен быть целым числом.";
        QTest::newRow("summary a number")
            << "update_character" << QByteArray(R"({"id": "Анна", "summary": 3})")
            << "Аргумент summary должен быть строкой.";
        QTest::newRow("traits not a list")
            << "update_character_voice" << QByteArray(R"({"id": "Анна", "customTraits": "x"})")
            << "Аргумент customTraits должен быть массивом.";
        QTest::newRow("trait a number")
            << "update_character_voice" << QByteArray(R"({"id": "Анна", "customTraits": ["a", 1]})")
            << "Каждый элемент customTraits должен быть строкой.";
        QTest::newRow("flag as text")
            << "update_character_voice" << QByteArray(R"({"id": "Анна", "colloquial": "yes"})")
            << "Аргумент colloquial должен быть true или false.";
        QTest::newRow("arc point")
            << "update_character_arc_point"
            << QByteArray(R"({"id": "Анна", "arcPointId": "arc-9"})") << "Точка арки не найдена.";
        QTest::newRow("arc point delete")
            << "delete_character_arc_point" << QByteArray(R"({"id": "Анна", "arcPointId": "x"})")
            << "Точка арки не найдена.";
        QTest::newRow("arc blank title")
            << "add_character_arc_point"
            << QByteArray(R"({"id": "Анна", "chapterId": "c1", "title": "", "description": ""})")
            << "Аргумент title не может быть пустым.";
        QTest::newRow("field") << "delete_character_custom_field"
                               << QByteArray(R"({"id": "Анна", "fieldId": "field-9"})")
                               << "Дополнительное поле не найдено.";
        QTest::newRow("alias blank")
            << "add_character_alias" << QByteArray(R"({"id": "Анна", "alias": "   "})")
            << "Алиас не может быть пустым.";
        QTest::newRow("self relation")
            << "add_character_relationship"
            << QByteArray(R"({"fromCharacterId": "Анна", "toCharacterId": "аня", "kind": "love"})")
            << "Связь должна соединять двух разных персонажей.";
        QTest::newRow("kind")
            << "add_character_relationship"
            << QByteArray(
                   R"({"fromCharacterId": "Анна", "toCharacterId": "Борис", "kind": "enemy"})")
            << "Неизвестный тип связи «enemy». Допустимо: family, friendship, "
               "conflict, love, dependence, power, secret, debt, distrust, "
               "mentorship, custom.";
        QTest::newRow("state") << "update_character_relationship"
                               << QByteArray(R"({"id": "rel-1", "state": "up"})")
                               << "Неизвестная динамика связи «up». Допустимо: improving, stable, "
                                  "deteriorating.";
        QTest::newRow("relation") << "update_character_relationship"
                                  << QByteArray(R"({"id": "rel-9"})") << "Связь не найдена.";
        QTest::newRow("certainty") << "list_character_facts" << QByteArray(R"({"certainty": 5})")
                                   << "Неизвестная достоверность «5». Допустимо: confirmed, "
                                      "candidate, ignored.";
        QTest::newRow("offset") << "get_character_mentions"
                                << QByteArray(R"({"id": "Анна", "offset": -1})")
                                << "offset не может быть отрицательным.";
        QTest::newRow("limit real")
            << "get_character_mentions" << QByteArray(R"({"id": "Анна", "limit": 2.5})")
            << "Аргумент limit должен быть целым числом.";
        QTest::newRow("chapter blank")
            << "get_chapter_characters" << QByteArray(R"({"chapterId": " "})")
            << "Аргумент chapterId не может быть пустым.";
    }
    void errors()
    {
        QFETCH(QString, tool);
        QFETCH(QByteArray, arguments);
        QFETCH(QString, error);
        ToolBook book;
        const QByteArray before = readFileBytes(book.store.filePath());
        QCOMPARE(errorOf(book.call(tool, arguments)), QStringLiteral("error: ") + error);
        QCOMPARE(readFileBytes(book.store.filePath()), before);
    }

    // Names are matched loosely, but an id always wins and a shared name is ambiguous.
    void characterReferences()
    {
        ToolBook book;
        QCOMPARE(d(book.call("get_character", R"({"id": "  ПЁТР   иванович "})")["id"]),
            d(Json("char-petr")));
        settle(book.service->create("char-boris"));
        QCOMPARE(
            d(book.call("get_character", R"({"id": "char-boris"})")["name"]), d(Json("Борис")));
        settle(book.service->create("Аня"));
        QCOMPARE(errorOf(book.call("get_character", R"({"id": "аня"})")),
            QStringLiteral("error: Имя «аня» неоднозначно. Используйте id из list_characters."));
        QCOMPARE(d(book.call("get_character", R"({"id": "char-anna"})")["name"]), d(Json("Анна")));
    }

    void changesThroughTheTools()
    {
        ToolBook book;
        // Null optional arguments are absent: nothing changes but the explicit ones.
        Json card = book.call("update_character",
            R"({"id": "Анна", "summary": null, "role": null, "age": 40, "goal": "Мир"})");
        QCOMPARE(d(card["summary"]), d(Json("Героиня")));
        QCOMPARE(d(card["role"]), d(Json("supporting")));
        QCOMPARE(d(card["age"]), d(Json(40)));
        card = book.call("update_character", R"({"id": "Анна", "age": 41, "clearAge": true})");
        QVERIFY(card["age"].is_null());
        QCOMPARE(book.service->get("char-anna")->goal(), QStringLiteral("Мир"));

        const Json field = book.call("set_character_custom_field",
            R"({"id": "Анна", "label": "  ГОРОД   детства", "value": " Москва "})");
        QCOMPARE(d(field["id"]), d(Json("field-1")));
        QCOMPARE(d(field["value"]), d(Json("Москва")));
        book.call("set_character_custom_field", R"({"id": "Анна", "label": "Рост", "value": ""})");
        book.call("set_character_custom_field",
            R"({"id": "Анна", "label": "город детства", "value": "Тула"})");
        const QList<CharacterCustomField> fields = book.service->get("char-anna")->customFields();
        QCOMPARE(fields.size(), 2);
        QCOMPARE(fields.last().id(), QStringLiteral("field-1"));
        QCOMPARE(fields.last().label(), QStringLiteral("город детства"));

        QCOMPARE(
            d(book.call("add_character_alias", R"({"id": "Анна", "alias": "Аня"})")["aliases"]),
            d(Json::parse(R"(["Аня"])")));
        book.call("add_character_alias", R"({"id": "Анна", "alias": " Нюра "})");
        QCOMPARE(
            d(book.call("remove_character_alias", R"({"id": "Анна", "alias": " АНЯ"})")["aliases"]),
            d(Json::parse(R"(["Аня", "Нюра"])")));
        QCOMPARE(
            d(book.call("remove_character_alias", R"({"id": "Анна", "alias": "АНЯ"})")["aliases"]),
            d(Json::parse(R"(["Нюра"])")));

        const Json voice = book.call("update_character_voice",
            R"({"id": "Анна", "colloquial": true, "customTraits": [" паузы ", "", "паузы", "ирония"]})");
        QCOMPARE(d(voice["customTraits"]), d(Json::parse(R"(["паузы", "ирония"])")));
        QCOMPARE(d(book.call("update_character_voice",
                     R"({"id": "Анна", "customTraits": null})")["customTraits"]),
            d(Json::parse(R"(["паузы", "ирония"])")));

        QCOMPARE(d(book.call("confirm_character_fact", R"({"id": "Анна", "factId": "fact-9"})")),
            d(Json::parse(R"({"updated": false})")));
        QCOMPARE(d(book.call("delete_character_fact", R"({"id": "Анна", "factId": "fact-9"})")),
            d(Json::parse(R"({"updated": true})")));
        const Json fact = book.call("add_character_fact",
            R"({"id": "Анна", "statement": " Пьёт чай ", "candidate": true, "originChapterId": "c1"})");
        QCOMPARE(d(fact["source"]), d(Json("detected")));
        QCOMPARE(d(fact["certainty"]), d(Json("candidate")));
        QCOMPARE(d(fact["statement"]), d(Json("Пьёт чай")));
        QCOMPARE(book.call("list_character_facts", R"({"certainty": "candidate"})").size(), 2u);

        const Json relation = book.call("update_character_relationship",
            R"({"id": "rel-1", "state": null, "hidden": false, "description": "Новая"})");
        QCOMPARE(d(relation["state"]), d(Json("deteriorating")));
        QCOMPARE(d(relation["hidden"]), d(Json(false)));
        QCOMPARE(d(book.call("list_character_relationships", R"({"id": "Борис"})")[0]["fromName"]),
            d(Json("Анна")));
        QCOMPARE(d(book.call("delete_character", R"({"id": "Борис"})")),
            d(Json::parse(R"({"deleted": true})")));
        QCOMPARE(d(book.call("list_character_relationships", "{}")), d(Json::array()));
        QCOMPARE(WorkspaceCharactersStore::decode(readFileBytes(book.store.filePath())),
            book.characters.cast());
    }

    void mentionsAndChapters()
    {
        ToolBook book;
        Json page = book.call("get_character_mentions", R"({"id": "Анна", "limit": 0})");
        QCOMPARE(d(page["count"]), d(Json(1)));
        QCOMPARE(d(page["totalCount"]), d(Json(31)));
        QCOMPARE(d(page["nextOffset"]), d(Json(1)));
        QCOMPARE(d(page["mentions"][0]["match"]), d(Json("name")));
        page = book.call("get_character_mentions", R"({"id": "Анна", "limit": 500, "offset": 5})");
        QCOMPARE(d(page["count"]), d(Json(26)));
        QCOMPARE(d(page["hasMore"]), d(Json(false)));
        QVERIFY(!page.contains("nextOffset"));
        page = book.call("get_character_mentions", R"({"id": "Анна", "offset": 40})");
        QCOMPARE(d(page["count"]), d(Json(0)));
        QCOMPARE(d(page["hasMore"]), d(Json(false)));
        QVERIFY(!page.contains("nextOffset"));
        page = book.call("get_character_mentions",
            R"({"id": "Анна", "chapterId": "c2", "limit": null, "offset": null})");
        QCOMPARE(d(page["totalCount"]), d(Json(1)));
        QCOMPARE(d(page["mentions"][0]["surface"]), d(Json("Аню")));
        QCOMPARE(d(page["mentions"][0]["match"]), d(Json("inflected")));

        Json cast = book.call("get_chapter_characters", R"({"chapterId": "c2"})");
        QCOMPARE(d(cast["characterCount"]), d(Json(2)));
        QCOMPARE(d(cast["characters"][0]["id"]), d(Json("char-anna")));
        QCOMPARE(cast["characters"][0]["mentionsInChapter"].size(), 1u);
        QCOMPARE(book.call("get_chapter_characters",
                         R"({"chapterId": "c1"})")["characters"][0]["mentionsInChapter"]
                     .size(),
            8u);
        QCOMPARE(d(book.call("get_chapter_characters", R"({"chapterId": "c9"})")),
            d(Json::parse(R"({"chapterId": "c9", "characterCount": 0, "characters": []})")));

        // A character deleted after the last scan is neither listed nor counted.
        settle(book.service->remove("char-petr"));
        cast = book.call("get_chapter_characters", R"({"chapterId": "c2"})");
        QCOMPARE(d(cast["characterCount"]), d(Json(1)));
        QCOMPARE(cast["characters"].size(), 1u);

        book.chapters[1].second = chapter("c2", { "Анна, Анна." });
        QCOMPARE(
            book.call("get_chapter_characters",
                    R"({"chapterId": "c2", "rescan": true})")["characters"][0]["mentionsInChapter"]
                .size(),
            2u);
        QCOMPARE(d(book.call("rescan_character_mentions", "{}")),
            d(Json::parse(R"({"characters": 2, "mentions": 32})")));
        const Json story = book.call("get_character_story_context", R"({"id": "Анна"})");
        QCOMPARE(d(story["mentionCount"]), d(Json(32)));
        QCOMPARE(d(story["firstChapterId"]), d(Json("c1")));
        QCOMPARE(d(story["lastChapterId"]), d(Json("c2")));
        QCOMPARE(story["recentMentions"].size(), 8u);
        QCOMPARE(d(story["recentMentions"][0]["chapterId"]), d(Json("c2")));
        QCOMPARE(story["candidateFacts"].size(), 1u);
        QCOMPARE(d(book.call("list_characters", "{}")[0]["mentionCount"]), d(Json(32)));
    }
};

MORVANE_TEST(TestCharacterTools)
#include "tst_character_tools.moc"
