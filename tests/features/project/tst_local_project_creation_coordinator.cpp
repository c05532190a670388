/*
 * Checks the creation of a blank project from its title to the sealed project file, with the save
 * dialog replaced by a scripted answer while the history, store and key services are the ones the
 * program defines. A test builds a Creation with a path or with no answer, starts it, waits for
 * the future to settle and only then looks at the result, the suggested names and the disk.
 * Refusal, cancelling and a failed write are judged by what they leave untouched; the successful
 * run is read back twice, from the working folder and from the decoded file.
 */
#include "features/history/infrastructure/history_tracking_policy.h"
#include "features/history/infrastructure/libgit2_service.h"
#include "features/project/infrastructure/local_project_creation_coordinator.h"
#include "features/project/infrastructure/mrv_container_codec.h"
#include "features/project/infrastructure/mrv_project_store.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"
#include "project_flow_test_support.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

namespace {


// The coordinator under test with its scripted dialog. Keep it alive until the future has settled,
// as the callback given to the coordinator points back into it.
struct Creation
{
    std::shared_ptr<QStringList> suggestions;
    std::unique_ptr<LocalProjectCreationCoordinator> coordinator;
    // Counts the calls of the callback: 0 after a cancelled dialog or a refused title, 1 after a
    // finished creation.
    int begun = 0;

    explicit Creation(std::optional<QString> answer)
    {
        // The list is shared before the location moves into the coordinator; afterwards this
        // pointer is null and the suggestions would be out of reach.
        auto location = std::make_unique<test::AnsweredSaveLocation>(std::move(answer));
        suggestions = location->suggestions;
        coordinator = std::make_unique<LocalProjectCreationCoordinator>(
            std::move(location), std::make_unique<LibGit2Service>(),
            std::make_unique<MrvProjectStore>(), std::make_unique<PrototypeProjectKeyProvider>());
    }
    QFuture<std::optional<ProjectSession>> create(const QString &title, const QString &author = {})
    {
        return coordinator->createBlankProject(CreateProjectRequest(title, author),
                                               [this] { ++begun; });
    }
};

// Keys in the order the object iterates them, so comparing the list checks their order as well as
// their presence.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    return keys;
}

} // namespace

class TestLocalProjectCreationCoordinator : public QObject
{
    Q_OBJECT

private slots:
    // Forbidden characters are dropped, not replaced: "Том 1: Кто?" loses the colon and the
    // question mark and keeps its single spaces. "<>*" has nothing left, so the default name steps
    // in.
    void suggestsASafeFileName_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("suggested");
        QTest::newRow("plain") << " Тихий сад " << "Тихий сад.mrv";
        QTest::newRow("colon and question mark") << "Том 1: Кто?" << "Том 1 Кто.mrv";
        QTest::newRow("only forbidden characters") << "<>*" << "Новая книга.mrv";
    }

    void suggestsASafeFileName()
    {
        QFETCH(QString, title);
        QFETCH(QString, suggested);
        // No answer stands for a dismissed dialog: the name has been suggested by then, but
        // nothing is written.
        Creation creation(std::nullopt);
        QFuture<std::optional<ProjectSession>> created = creation.create(title);
        QVERIFY(test::settle(created));
        QCOMPARE(created.result(), std::nullopt);
        QCOMPARE(*creation.suggestions, QStringList{suggested});
        QCOMPARE(creation.begun, 0);
    }

    // The dialog is ready to answer with a path, so an empty list of suggestions shows that it was
    // never asked. A title of spaces and a tab counts as empty.
    void anEmptyTitleIsRefusedBeforeTheDialog()
    {
        Creation creation(QStringLiteral("/tmp/never.mrv"));
        QFuture<std::optional<ProjectSession>> created = creation.create(QStringLiteral("  \t "));
        QVERIFY(test::settle(created));
        QCOMPARE(test::failureMessage(created), QStringLiteral("Введите название проекта."));
        QVERIFY(creation.suggestions->isEmpty());
        QCOMPARE(creation.begun, 0);
    }

    void cancellingLeavesNoFolder()
    {
        QTemporaryDir temp;
        const QByteArray previous = qgetenv("TMPDIR");
        // On Unix QDir::tempPath() follows TMPDIR, so a working folder made there would show up in
        // this test's own empty folder.
        qputenv("TMPDIR", temp.path().toUtf8());
        Creation creation(std::nullopt);
        QFuture<std::optional<ProjectSession>> created = creation.create(QStringLiteral("Книга"));
        // Kept in a variable because a failing QVERIFY returns at once, which would leave TMPDIR
        // pointing at a folder about to be deleted.
        const bool settled = test::settle(created);
        qputenv("TMPDIR", previous);
        QVERIFY(settled);
        QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void aCreationThatFailsLeavesNothingBehind()
    {
        QTemporaryDir temp;
        // The chosen folder is a file, so the project file cannot be written.
        const QString blocker = temp.filePath(QStringLiteral("занято"));
        // Opening for writing creates the empty file; the temporary QFile closes it at the end of
        // the statement.
        QFile(blocker).open(QIODevice::WriteOnly);
        const QByteArray previous = qgetenv("TMPDIR");
        qputenv("TMPDIR", temp.path().toUtf8());
        Creation creation(blocker + QStringLiteral("/Книга.mrv"));
        QFuture<std::optional<ProjectSession>> created = creation.create(QStringLiteral("Книга"));
        const bool settled = test::settle(created);
        qputenv("TMPDIR", previous);
        QVERIFY(settled);
        QVERIFY(!test::failureMessage(created).isEmpty());
        // Hidden entries are listed too, so a leftover dot file would also fail the test. The one
        // name expected is the blocking file itself.
        QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("занято")});
    }

    void writesTheProjectFilesAndItsHistory()
    {
        QTemporaryDir books;
        const QString file = books.filePath(QStringLiteral("Книга.mrv"));
        Creation creation(file);
        QFuture<std::optional<ProjectSession>> created
            = creation.create(QStringLiteral(" Книга "), QStringLiteral(" Анна "));
        QVERIFY(test::settle(created));
        const ProjectSession session = *created.result();
        QCOMPARE(creation.begun, 1);
        const ProjectWorkspace workspace(session.workspacePath());
        // The folder's name carries the project id, followed by a further part after the dash.
        QVERIFY(QFileInfo(session.workspacePath()).fileName().startsWith(
            "morvane-" + session.projectId() + "-"));

        const Json manifest = *workspace.readJson("manifest.json");
        QCOMPARE(keysOf(manifest),
                 (QStringList{"format", "schemaVersion", "projectId", "title", "author",
                              "createdAt", "modifiedAt", "entryDocumentId", "page", "appearance",
                              "versionControl"}));
        QCOMPARE(json::stringOr(manifest, "format"), QStringLiteral("morvane-project"));
        QCOMPARE(json::stringOr(manifest, "title"), QStringLiteral("Книга"));
        QCOMPARE(json::stringOr(manifest, "author"), QStringLiteral("Анна"));
        // Both times must come from a single reading of the clock, or they could differ.
        QCOMPARE(json::stringOr(manifest, "createdAt"), json::stringOr(manifest, "modifiedAt"));
        QCOMPARE(json::stringOr(manifest, "entryDocumentId"),
                 "chapter-" + session.projectId() + "-001");
        const Json &versionControl = manifest.at("versionControl");
        QCOMPARE(keysOf(versionControl),
                 (QStringList{"provider", "engine", "nativeEngine", "repositoryPath",
                              "initialBranch", "createdWith"}));
        QVERIFY(json::stringOr(versionControl, "createdWith").startsWith("libgit2 "));

        // The order file, the stored chapter and the session have to agree on the one first
        // chapter.
        QCOMPARE(workspace.readOrder(), QStringList{session.entryDocument().id()});
        QCOMPARE(*workspace.readDocument(session.entryDocument().id()), session.entryDocument());
        QFile migrations(workspace.absolutePath("meta/migrations.json"));
        QVERIFY(migrations.open(QIODevice::ReadOnly));
        // Compared byte for byte: spacing, key order and the final newline all count.
        QCOMPARE(migrations.readAll(),
                 QByteArray("{\n  \"containerVersion\": 1,\n  \"schemaVersion\": 1,\n"
                            "  \"applied\": []\n}\n"));

        // The file opens with its content and its history.
        QFile sealed(file);
        QVERIFY(sealed.open(QIODevice::ReadOnly));
        // The key comes from a new provider, not the coordinator's, so the two instances must give
        // the same key for the file to open.
        const MorvaneProjectBundle bundle
            = MrvContainerCodec().decode(sealed.readAll(), PrototypeProjectKeyProvider().projectKey());
        QCOMPARE(bundle.bytesAt(".gitignore"), history::ignoreFileText());
        QVERIFY(bundle.contains(".git/HEAD"));
        QVERIFY(bundle.contains("content/documents/" + session.entryDocument().id() + ".json"));
    }
};

MORVANE_TEST(TestLocalProjectCreationCoordinator)
#include "tst_local_project_creation_coordinator.moc"
