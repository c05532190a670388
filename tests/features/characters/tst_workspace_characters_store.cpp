/*
 * Checks how a character cast is written to JSON and read back. One complete cast is encoded and
 * parsed into a JSON tree; most table rows then change or remove a single value in it and turn it
 * back into bytes for decode. The outcomes fall in two groups: damage that makes decode throw for
 * the whole file, and damage that costs only the field or image concerned. Since each row starts
 * from a valid file, its result can be put down to that one change.
 */
#include "cast_fixture.h"
#include "core/model/project_json.h"
#include "features/characters/infrastructure/workspace_characters_store_io.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

// The order matters to every pointer in the tables: /characters/0 is the fully filled character,
// /characters/1 the plain one, and /relationships/0 the single link between them.
CharacterCast fullCast()
{
    return { { fullCharacter(), plainCharacter("char-2", "Вронский") },
        { relationship("rel-1", "char-m1abc-9z", "char-2") } };
}

// Builds a new tree on each call, so a caller may alter its copy without touching another row.
Json fullFile()
{
    return *json::parse(WorkspaceCharactersStore::encode(fullCast()));
}

// The file with the value at `pointer` replaced by `value`, or removed when `value` is empty.
QByteArray fileWith(const QString &pointer, const QByteArray &value)
{
    // An empty value means removal, so a row that wants an empty JSON string has to pass the two
    // quote characters, as "arc point bad date" does. Removal erases the last part of the pointer
    // as a key from its parent, so it suits object members such as /characters/0/role and not
    // array elements such as /characters/1.
    Json file = fullFile();
    const Json::json_pointer at(pointer.toStdString());
    if (value.isEmpty())
        file[at.parent_pointer()].erase(at.back());
    else
        file[at] = Json::parse(value.toStdString());
    return json::toProjectText(file);
}

// Returns the message of the refusal, or an empty string when decode accepts the text. Only
// ProjectFileUnreadable counts as a refusal; another exception type passes through and fails the
// test.
QString unreadableReason(const QByteArray &text)
{
    try {
        WorkspaceCharactersStore::decode(text);
    } catch (const ProjectFileUnreadable &error) {
        return error.message();
    }
    return {};
}

} // namespace

class TestWorkspaceCharactersStore : public QObject
{
    Q_OBJECT

private slots:
    void savedCastReadsBackEqual()
    {
        const QByteArray text = WorkspaceCharactersStore::encode(fullCast());
        QCOMPARE(WorkspaceCharactersStore::decode(text), fullCast());
        // Layout: two spaces, Cyrillic as is, nulls written out, one closing line feed.
        QVERIFY(text.endsWith("}\n") && !text.endsWith("\n\n"));
        // Also pins the order at the root: the version comes first, then the characters.
        QVERIFY(text.startsWith("{\n  \"schemaVersion\": 1,\n  \"characters\": [\n    {\n"));
        QVERIFY(text.contains("\"name\": \"Анна Каренина\""));
        QVERIFY(text.contains("\"originChapterId\": null,\n"));
        // Both times keep six fractional digits, so microseconds survive the round trip; .123001
        // would lose its last digits if cut to milliseconds.
        QVERIFY(text.contains("\"createdAt\": \"2026-03-01T09:15:04.123456Z\""));
        QVERIFY(text.contains("\"modifiedAt\": \"2026-03-01T09:15:09.123001Z\""));
        const Json plain = fullFile()["characters"][1];
        QVERIFY(plain["age"].is_null() && plain["portraitId"].is_null());
        // Empty metadata is written as an empty object, neither left out nor null.
        QCOMPARE(fullFile()["characters"][0]["facts"][0]["metadata"].dump(), std::string("{}"));
        std::vector<std::string> keys;
        // The named copy keeps the object alive through the loop: items() refers to the object it
        // is called on, and a temporary would be gone before the first step.
        const Json anna = fullFile()["characters"][0];
        for (const auto &[key, value] : anna.items())
            keys.push_back(key);
        // Samples four positions of the key order: first, third, seventeenth and last. Sorted keys
        // would fail here, and so would a new key written ahead of "voice", because it moves index
        // 16.
        QCOMPARE(QString::fromStdString(
                     keys.front() + "," + keys[2] + "," + keys[16] + "," + keys.back()),
            QStringLiteral("id,role,voice,modifiedAt"));
    }

    // Anything a cast cannot do without makes the whole file unreadable: no partial cast.
    void brokenFilesAreUnreadable_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("not json") << QByteArray("{\"schemaVersion\": 1,");
        QTest::newRow("an array") << QByteArray("[]");
        QTest::newRow("version 2") << fileWith("/schemaVersion", "2");
        QTest::newRow("no version") << fileWith("/schemaVersion", "");
        QTest::newRow("no relationships") << fileWith("/relationships", "");
        QTest::newRow("characters an object") << fileWith("/characters", "{}");
        QTest::newRow("character a string") << fileWith("/characters/1", "\"x\"");
        QTest::newRow("id a number") << fileWith("/characters/1/id", "7");
        QTest::newRow("createdAt not a date") << fileWith("/characters/1/createdAt", "\"вчера\"");
        // An empty voice is refused, yet one holding just customTraits is accepted in
        // tolerantFields: the list is required and the flags are not.
        QTest::newRow("voice empty") << fileWith("/characters/1/voice", "{}");
        // Traits are stricter than aliases: a number among the traits refuses the file, while a
        // number among the aliases is skipped.
        QTest::newRow("trait a number") << fileWith("/characters/1/voice/customTraits", "[1]");
        QTest::newRow("facts missing") << fileWith("/characters/1/facts", "");
        // Null is not the same as absent here: a missing images key reads as no images, but a null
        // one refuses the file.
        QTest::newRow("images null") << fileWith("/characters/0/images", "null");
        QTest::newRow("image without path") << fileWith("/characters/0/images/0/path", "");
        QTest::newRow("fact without statement") << fileWith("/characters/0/facts/0/statement", "");
        QTest::newRow("arc point bad date") << fileWith("/characters/0/arc/0/createdAt", "\"\"");
        QTest::newRow("field without value") << fileWith("/characters/0/customFields/0/value", "");
        QTest::newRow("relationship without end") << fileWith("/relationships/0/toCharacterId", "");
    }
    void brokenFilesAreUnreadable()
    {
        QFETCH(QByteArray, text);
        // Only the presence of a message is checked, so its wording can change freely.
        QVERIFY(!unreadableReason(text).isEmpty());
    }

    // Fields a cast can do without fall back one by one.
    void tolerantFields_data()
    {
        QTest::addColumn<QByteArray>("text");
        // The first word of the expected text also tells the test which field to read back; the
        // rest is that field's value after decoding.
        QTest::addColumn<QString>("expected");
        QTest::newRow("role capitalised")
            << fileWith("/characters/0/role", "\"Protagonist\"") << "supporting";
        QTest::newRow("role missing") << fileWith("/characters/0/role", "") << "supporting";
        // A fraction is dropped, not rounded: 41.5 gives no age, while 41 is kept.
        QTest::newRow("age fraction") << fileWith("/characters/0/age", "41.5") << "age none";
        QTest::newRow("age text") << fileWith("/characters/0/age", "\"41\"") << "age none";
        QTest::newRow("age 41") << fileWith("/characters/0/age", "41") << "age 41";
        QTest::newRow("no images") << fileWith("/characters/0/images", "") << "images 0 none";
        QTest::newRow("portrait of no image")
            << fileWith("/characters/0/portraitId", "\"img-zz\"") << "images 2 none";
        // Shows two rules at once: absent flags read as false, giving 00000, and a repeated trait
        // is kept once, so a, a, b becomes a,b.
        QTest::newRow("voice only traits")
            << fileWith("/characters/0/voice", "{\"customTraits\": [\"a\", \"a\", \"b\"]}")
            << "voice 00000 a,b";
        // The text "true" is not the boolean, so the first flag reads 0; the other flags and the
        // traits stay as they were.
        QTest::newRow("flag not true") << fileWith("/characters/0/voice/shortSentences", "\"true\"")
                                       << "voice 00101 ирония,паузы";
        QTest::newRow("aliases mixed")
            << fileWith("/characters/0/aliases", "[\"Аня\", 3, null, \"Нюра\"]")
            << "aliases Аня,Нюра";
        QTest::newRow("aliases object") << fileWith("/characters/0/aliases", "{}") << "aliases ";
        QTest::newRow("summary number") << fileWith("/characters/0/summary", "5") << "summary ";
        // Kind and state fall back separately: the unknown kind becomes custom and the stored
        // state, deteriorating, is kept.
        QTest::newRow("kind unknown")
            << fileWith("/relationships/0/kind", "\"enemy\"") << "relation custom deteriorating";
        QTest::newRow("state null")
            << fileWith("/relationships/0/state", "null") << "relation love stable";
        QTest::newRow("fact source unknown")
            << fileWith("/characters/0/facts/1/source", "\"ai\"") << "fact author candidate";
        QTest::newRow("fact certainty missing")
            << fileWith("/characters/0/facts/1/certainty", "") << "fact detected confirmed";
        // Ids and paths that could lead outside the character's folder are dropped.
        QTest::newRow("path climbs out")
            << fileWith("/characters/0/images/1/path", "\"../../secret.png\"") << "images 1 none";
        // A bad thumbnail path drops its whole image, not just the thumbnail. The portrait remains
        // because it names the other image, img-b2; the rows that drop img-b2 lose the portrait
        // too.
        QTest::newRow("absolute thumbnail") << fileWith("/characters/0/images/0/thumbnailPath",
            "\"/etc/passwd\"") << "images 1 img-b2";
        // After C++ and JSON unescaping, each group of four backslashes is a single one in the
        // path.
        QTest::newRow("backslash path") << fileWith("/characters/0/images/1/path",
            "\"assets\\\\characters\\\\char-m1abc-9z\\\\img-b2.png\"")
                                        << "images 1 none";
        QTest::newRow("foreign character's path")
            << fileWith("/characters/0/images/1/path", "\"assets/characters/char-2/img-b2.png\"")
            << "images 1 none";
        QTest::newRow("image id climbs")
            << fileWith("/characters/0/images/1/id", "\"img-../x\"") << "images 1 none";
        // The character itself stays, as the count of two in the test shows, but it loses its
        // images and portrait.
        QTest::newRow("character id climbs")
            << fileWith("/characters/0/id", "\"char-../../x\"") << "images 0 none";
    }
    void tolerantFields()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, expected);
        const CharacterCast cast = WorkspaceCharactersStore::decode(text);
        // Holds for each row: a tolerated fault never costs a character.
        QCOMPARE(cast.characters.size(), 2);
        const BookCharacter &anna = cast.characters.first();
        const QString kind = expected.section(u' ', 0, 0);
        QString actual;
        if (kind == u"age") {
            actual = anna.age() ? QStringLiteral("age %1").arg(*anna.age())
                                : QStringLiteral("age none");
        } else if (kind == u"images") {
            actual = QStringLiteral("images %1 %2")
                         .arg(anna.images().size())
                         .arg(anna.portraitId().value_or(QStringLiteral("none")));
        } else if (kind == u"voice") {
            const CharacterVoice &v = anna.voice();
            // Flags print as digits in the order of the calls below, so 00101 means colloquial and
            // rarelyUsesNames are set.
            actual = QStringLiteral("voice %1%2%3%4%5 %6")
                         .arg(int(v.shortSentences()))
                         .arg(int(v.avoidsDirectAnswers()))
                         .arg(int(v.colloquial()))
                         .arg(int(v.avoidsForeignWords()))
                         .arg(int(v.rarelyUsesNames()))
                         .arg(v.customTraits().join(u','));
        } else if (kind == u"aliases") {
            actual = QStringLiteral("aliases ") + anna.aliases().join(u',');
        } else if (kind == u"summary") {
            actual = QStringLiteral("summary ") + anna.summary();
        } else if (kind == u"relation") {
            const CharacterRelationship &r = cast.relationships.first();
            actual = QStringLiteral("relation %1 %2")
                         .arg(relationshipKindName(r.kind()), relationshipStateName(r.state()));
        } else if (kind == u"fact") {
            // Reads the second fact because the fact rows edit /facts/1.
            const CharacterFact &fact = anna.facts().at(1);
            actual = QStringLiteral("fact %1 %2")
                         .arg(factSourceName(fact.source()), factCertaintyName(fact.certainty()));
        } else {
            // Role rows have no prefix: "supporting" matches no kind above and lands here. A
            // misspelt kind would land here as well and fail the comparison.
            actual = QString::fromLatin1(characterRoleName(anna.role()));
        }
        QCOMPARE(actual, expected);
    }

    void emptyPathHasNoStore()
    {
        // An empty folder path yields no store, so callers must check the result before using it.
        QVERIFY(!createWorkspaceCharactersStore(QString()));
        const auto store = createWorkspaceCharactersStore(QStringLiteral("/tmp/book"));
        QVERIFY(store);
        QVERIFY(store->filePath().endsWith(QStringLiteral("/tmp/book/content/characters.json")));
    }
};

MORVANE_TEST(TestWorkspaceCharactersStore)
#include "tst_workspace_characters_store.moc"
