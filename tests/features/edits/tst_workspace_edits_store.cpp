/*
 * Checks how proposed edits are written to JSON and read back, first on bytes in memory and then
 * through a file in a temporary folder. The decoding tests build a small JSON text around one
 * varying piece and compare the result as one line per edit, so a wrong field shows up in the
 * failure message. Damage to a single entry costs at most that entry or field, while a damaged
 * envelope must throw. The last test goes through opening, loading and changing the file, and
 * waits for each asynchronous step before the next.
 */
#include "features/edits/infrastructure/workspace_edits_store_io.h"
#include "support/file_bytes.h"
#include "support/future_wait.h"
#include "support/test_registry.h"

#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

// A whole number of milliseconds (…123000 microseconds), so it is written with three fraction
// digits; the …123456 used for edit-2 needs all six.
const UtcTime kMoment = UtcTime::fromMicroseconds(1765620245123000);

QStringList describe(const QList<BookEdit> &edits)
{
    QStringList lines;
    for (const BookEdit &edit : edits) {
        // The values go into one arg() call, which fills the places in a single pass, so a percent
        // sign inside an edit's text is not taken for a place. An edit without an anchor block
        // ends in "-".
        lines.append(
            QStringLiteral("%1 %2 %3 [%4|%5|%6] %7 %8")
                .arg(edit.id(), edit.chapterId(), bookEditKindName(edit.kind()), edit.snippet(),
                    edit.replacement(), edit.reason(), edit.createdAt().toIsoString(),
                    edit.anchorBlockId().value_or(QStringLiteral("-"))));
    }
    return lines;
}

} // namespace

class TestWorkspaceEditsStore : public QObject
{
    Q_OBJECT

private slots:
    // The file's form, byte for byte: keys in order, the anchor key only when there is one.
    void encode()
    {
        const QList<BookEdit> edits {
            BookEdit("edit-1", "ch", BookEditKind::delete_, "лишнее", "", "повтор", kMoment),
            BookEdit("edit-2", "ch", BookEditKind::append, "", "Новый абзац.", "",
                UtcTime::fromMicroseconds(1765620245123456)),
            BookEdit("edit-3", "ch", BookEditKind::append, "", "После b7.", "", kMoment, "b7"),
        };
        // The comparison covers the indentation, the unescaped Cyrillic and the final line break,
        // so any change to the writer's layout fails here.
        QCOMPARE(QString::fromUtf8(WorkspaceEditsStore::encode(edits)), QStringLiteral(R"({
  "schemaVersion": 1,
  "edits": [
    {
      "id": "edit-1",
      "chapterId": "ch",
      "kind": "delete",
      "snippet": "лишнее",
      "replacement": "",
      "reason": "повтор",
      "createdAt": "2025-12-13T10:04:05.123Z"
    },
    {
      "id": "edit-2",
      "chapterId": "ch",
      "kind": "append",
      "snippet": "",
      "replacement": "Новый абзац.",
      "reason": "",
      "createdAt": "2025-12-13T10:04:05.123456Z"
    },
    {
      "id": "edit-3",
      "chapterId": "ch",
      "kind": "append",
      "snippet": "",
      "replacement": "После b7.",
      "reason": "",
      "createdAt": "2025-12-13T10:04:05.123Z",
      "anchorBlockId": "b7"
    }
  ]
}
)"));
        // The bytes must also decode to equal edits, microseconds and anchor included.
        QCOMPARE(WorkspaceEditsStore::decode(WorkspaceEditsStore::encode(edits)), edits);
    }

    // Entries that cannot be read are skipped; what can be read is taken as it is meant.
    void decodeEntries_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QStringList>("edits");
        QTest::newRow("complete") << QByteArray(
            R"({"id":"e1","chapterId":"c","kind":"replace","snippet":"a",)"
            R"("replacement":"b","reason":"r","createdAt":"2025-12-13T10:04:05.123Z"})")
                                  << QStringList {
                                         "e1 c replace [a|b|r] 2025-12-13T10:04:05.123Z -"
                                     };
        QTest::newRow("unknown kind")
            << QByteArray(R"({"id":"e1","chapterId":"c","kind":"rewrite"})") << QStringList();
        // The anchor decides the kind here: "insert" together with a block id is read as an
        // append. The fields left out come back as empty strings and the missing time as the
        // epoch.
        QTest::newRow("insert with an anchor block is an append")
            << QByteArray(R"({"id":"e1","chapterId":"c","kind":"insert","anchorBlockId":"b7"})")
            << QStringList { "e1 c append [||] 1970-01-01T00:00:00.000Z b7" };
        // An unreadable time does not cost the entry: it falls back to the epoch, as a missing one
        // does.
        QTest::newRow("no reason, a time that does not parse")
            << QByteArray(R"({"id":"e1","chapterId":"c","kind":"delete","createdAt":"soon"})")
            << QStringList { "e1 c delete [||] 1970-01-01T00:00:00.000Z -" };
        QTest::newRow("id not text")
            << QByteArray(R"({"id":7,"chapterId":"c","kind":"delete"})") << QStringList();
        QTest::newRow("not an object") << QByteArray(R"("edit")") << QStringList();
        // A wrong type is judged by field: a number as the anchor is dropped and the replace
        // stays, while a number as the id loses the whole entry.
        QTest::newRow("anchor block not text on a replace")
            << QByteArray(R"({"id":"e1","chapterId":"c","kind":"replace","anchorBlockId":3})")
            << QStringList { "e1 c replace [||] 1970-01-01T00:00:00.000Z -" };
    }
    void decodeEntries()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QStringList, edits);
        // The entry is spliced in as raw text, so a row can also hold something that is not an
        // object.
        const QByteArray file = R"({"schemaVersion":1,"edits":[)" + entry + R"(]})";
        QCOMPARE(describe(WorkspaceEditsStore::decode(file)), edits);
    }

    // Whatever version a proposals file names, its proposals are read: none is set aside.
    void theVersionIsNotLookedAt_data()
    {
        QTest::addColumn<QByteArray>("envelope");
        QTest::newRow("a newer version") << QByteArray(R"("schemaVersion":2,)");
        // An empty piece leaves the key out altogether, so the envelope starts straight with
        // "edits".
        QTest::newRow("no version") << QByteArray();
        QTest::newRow("a version that is text") << QByteArray(R"("schemaVersion":"один",)");
    }
    void theVersionIsNotLookedAt()
    {
        QFETCH(QByteArray, envelope);
        const QByteArray file
            = "{" + envelope + R"("edits":[{"id":"e1","chapterId":"c","kind":"delete"}]})";
        QCOMPARE(describe(WorkspaceEditsStore::decode(file)),
            QStringList { "e1 c delete [||] 1970-01-01T00:00:00.000Z -" });
    }

    // A file that is not a proposals file is an error, never an empty list to be saved over it.
    void unreadableFiles_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("edits is an object") << QByteArray(R"({"schemaVersion":1,"edits":{}})");
        QTest::newRow("top level is an array") << QByteArray(R"([{"id":"e1"}])");
        QTest::newRow("not JSON") << QByteArray(R"({"edits":[)");
        QTest::newRow("no edits") << QByteArray(R"({"schemaVersion":1})");
    }
    void unreadableFiles()
    {
        QFETCH(QByteArray, text);
        QVERIFY_THROWS_EXCEPTION(ProjectFileUnreadable, WorkspaceEditsStore::decode(text));
    }

    void saveAndLoadThroughTheFolder()
    {
        QTemporaryDir folder;
        // Without a folder there is no store to create.
        QCOMPARE(createWorkspaceEditsStore(QString()), std::nullopt);
        const auto store = createWorkspaceEditsStore(folder.path());
        QVERIFY(store);
        QCOMPARE(store->filePath(), folder.filePath(QStringLiteral("content/edits.json")));

        const QList<BookEdit> edits { BookEdit(
            "edit-1", "ch", BookEditKind::insert, "он", " тихо", "", kMoment) };
        {
            // The block ends this handle's life before the file is opened again, so the second
            // load cannot lean on the value this one holds.
            const auto file = store->open();
            QVERIFY(settle(file->load()));
            // Nothing has been written yet: loading a missing file succeeds and gives an empty
            // list.
            QCOMPARE(file->value(), QList<BookEdit>());
            // The change is a function from the current list to the new one; this one ignores what
            // it is given and replaces it.
            QVERIFY(settle(file->change([edits](QList<BookEdit>) { return edits; })));
        }
        const auto file = store->open();
        QVERIFY(settle(file->load()));
        QCOMPARE(file->value(), edits);
    }
};

MORVANE_TEST(TestWorkspaceEditsStore)
#include "tst_workspace_edits_store.moc"
