/*
 * Checks how JSON is written, parsed and read field by field. Writing has an indented form for
 * project files and a compact one, and parsing the indented form and writing it again must give
 * the same bytes. Reading comes in two manners: the functions ending in Or return a fallback when
 * a field is absent or of the wrong type, while the require functions throw an exception that
 * names the field.
 */
#include "core/model/project_json.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

class TestProjectJson : public QObject
{
    Q_OBJECT

private slots:
    void writesTheProjectTextForm()
    {
        Json object = Json::object();
        object["schemaVersion"] = 1;
        object["title"] = "Тихий сад 𝔸";
        // A whole double keeps its .0, so 210.0 is not turned into an integer on the way, while
        // the integer 3 is written bare.
        object["width"] = 210.0;
        object["ratio"] = 0.1;
        object["count"] = 3;
        object["annotations"] = Json::array();
        object["empty"] = Json::object();
        // Keys keep the order of insertion: z stays before a.
        object["nested"] = {{"z", true}, {"a", nullptr}};
        // The project form indents by two spaces, keeps empty containers on one line, leaves
        // non-ASCII letters unescaped and ends with a newline.
        const QByteArray expected = "{\n"
                                    "  \"schemaVersion\": 1,\n"
                                    "  \"title\": \"Тихий сад 𝔸\",\n"
                                    "  \"width\": 210.0,\n"
                                    "  \"ratio\": 0.1,\n"
                                    "  \"count\": 3,\n"
                                    "  \"annotations\": [],\n"
                                    "  \"empty\": {},\n"
                                    "  \"nested\": {\n"
                                    "    \"z\": true,\n"
                                    "    \"a\": null\n"
                                    "  }\n"
                                    "}\n";
        QCOMPARE(json::toProjectText(object), expected);
        // The compact form has neither spaces between tokens nor a final newline.
        QCOMPARE(json::toCompactText(object),
                 QByteArray("{\"schemaVersion\":1,\"title\":\"Тихий сад 𝔸\",\"width\":210.0,\"ratio\":0.1,"
                            "\"count\":3,\"annotations\":[],\"empty\":{},\"nested\":{\"z\":true,\"a\":null}}"));
    }

    void roundTripsTextByteForByte()
    {
        // Unsorted keys, a whole double and escaped characters: sorting, number clean-up or other
        // escaping would each change the bytes.
        const QByteArray text = "{\n  \"b\": 2,\n  \"a\": [\n    1.5,\n    \"ё\\n\\\"\"\n  ],\n  \"c\": 297.0\n}\n";
        const auto parsed = json::parse(text);
        QVERIFY(parsed);
        QCOMPARE(json::toProjectText(*parsed), text);
    }

    void rejectsBrokenText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("truncated") << QByteArray("{\"a\": ");
        // The text must be one value to its end; a valid beginning is not enough.
        QTest::newRow("trailing garbage") << QByteArray("{} x");
        // The bytes FF and FE never occur in UTF-8.
        QTest::newRow("bad utf-8") << QByteArray("{\"a\": \"\xff\xfe\"}");
    }
    void rejectsBrokenText()
    {
        QFETCH(QByteArray, text);
        QString error;
        QVERIFY(!json::parse(text, &error));
        QVERIFY(!error.isEmpty());
    }

    void readsTolerantly()
    {
        const Json object = *json::parse(R"({"s": "x", "n": 5, "whole": 7.0, "half": 7.5, "big": 1e300,
            "b": true, "list": ["a", 1, "b"], "wrong": [1], "nul": null})");
        QCOMPARE(json::stringOr(object, "s"), QStringLiteral("x"));
        // Nothing is converted between types: the number 5 does not become the text "5".
        QCOMPARE(json::stringOr(object, "n", QStringLiteral("fb")), QStringLiteral("fb"));
        QCOMPARE(json::intOr(object, "n", -1), 5);
        // A double serves as an integer only if it is whole and fits: 7.0 gives 7, while 7.5 is
        // not rounded and 1e300 is out of range, so both give the fallback.
        QCOMPARE(json::intOr(object, "whole", -1), 7);
        QCOMPARE(json::intOr(object, "half", -1), -1);
        QCOMPARE(json::intOr(object, "big", -1), -1);
        QCOMPARE(json::doubleOr(object, "half", 0), 7.5);
        QCOMPARE(json::doubleOr(object, "s", 2.5), 2.5);
        QCOMPARE(json::boolOr(object, "b", false), true);
        QCOMPARE(json::boolOr(object, "nul", false), false);
        // Items that are not strings are skipped one by one; the fallback is for a value that is
        // no list at all, as on the next line.
        QCOMPARE(json::stringListOr(object, "list"), QStringList({"a", "b"}));
        QCOMPARE(json::stringListOr(object, "s", {"d"}), QStringList({"d"}));
        QCOMPARE(json::optionalString(object, "missing"), std::nullopt);
        // A value that is not an object reads as one without the field.
        QCOMPARE(json::intOr(Json::array(), "n", 4), 4);
    }

    void requiresFields()
    {
        const Json object = *json::parse(R"({"id": "a", "n": "1", "o": {}, "l": []})");
        QCOMPARE(json::requireString(object, "id"), QStringLiteral("a"));
        QVERIFY_THROWS_EXCEPTION(JsonFieldException, json::requireInt(object, "n"));
        QVERIFY_THROWS_EXCEPTION(JsonFieldException, json::requireString(object, "missing"));
        QVERIFY_THROWS_EXCEPTION(JsonFieldException, json::requireObject(object, "l"));
        QVERIFY_THROWS_EXCEPTION(JsonFieldException, json::requireArray(object, "o"));
        try {
            json::requireString(object, "title");
            QFAIL("no exception");
        } catch (const JsonFieldException &e) {
            // The exception carries the bare field name, and its message shows the name in
            // quotation marks.
            QCOMPARE(e.field(), QStringLiteral("title"));
            QVERIFY(e.message().contains(QStringLiteral("«title»")));
        }
    }
};

MORVANE_TEST(TestProjectJson)
#include "tst_project_json.moc"
