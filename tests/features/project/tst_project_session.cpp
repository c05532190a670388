/*
 * Checks that ProjectSession behaves as a value: each `with` call returns a changed copy, and
 * everything it does not name carries over. The cover and its thumbnail are set and cleared
 * together.
 */
#include "core/model/builtin_chapters.h"
#include "features/project/domain/project_session.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

namespace {

// Fills the author, cover and thumbnail as well, so that a copy which lost one of them would
// differ from the original.
ProjectSession session()
{
    return ProjectSession("project-1", "Тихий сад", "Вера", "/books/sad.mrv", "/tmp/morvane-open-1",
        sampleChapter(), PageSetup(), DocumentAppearance(),
        ProjectCover("assets/cover.png", "assets/cover-thumb.png"), QByteArray("thumb"));
}

} // namespace

class TestProjectSession : public QObject
{
    Q_OBJECT

private slots:
    void copiesKeepTheProjectsIdentity()
    {
        const ProjectSession original = session();
        const PageSetup letter = PageSetup().withFormat(PageFormat::letter);
        const DocumentAppearance dark = DocumentAppearance().withWorkspaceTone(WorkspaceTone::dark);
        // Each call works on the copy returned by the one before, so all four changes have to
        // survive to the end of the chain.
        const ProjectSession changed = original.withTitle("Шумный сад")
                                           .withAuthor("")
                                           .withPageSetup(letter)
                                           .withDocumentAppearance(dark);
        QCOMPARE(changed.title(), QStringLiteral("Шумный сад"));
        // Qt treats a null and an empty string as equal, so this holds for either form.
        QCOMPARE(changed.author(), QString());
        QCOMPARE(changed.pageSetup(), letter);
        QCOMPARE(changed.documentAppearance(), dark);
        QCOMPARE(changed.cover(), original.cover());
        QCOMPARE(changed.coverThumbnail(), original.coverThumbnail());
        QCOMPARE(changed.projectId(), original.projectId());
        QCOMPARE(changed.filePath(), original.filePath());
        QCOMPARE(changed.workspacePath(), original.workspacePath());
        QCOMPARE(changed.entryDocument(), original.entryDocument());
        // The source of the copies keeps its own title.
        QCOMPARE(original.title(), QStringLiteral("Тихий сад"));
        QVERIFY(!(changed == original));
    }

    void coverComesAndGoesWithItsThumbnail()
    {
        const ProjectSession removed = session().withoutCover();
        QVERIFY(!removed.cover());
        QVERIFY(!removed.coverThumbnail());

        const ProjectSession replaced = removed.withCover(
            ProjectCover("assets/cover.png", "assets/cover-thumb.png"), QByteArray("png"));
        QCOMPARE(replaced.cover(),
            std::optional(ProjectCover("assets/cover.png", "assets/cover-thumb.png")));
        QCOMPARE(replaced.coverThumbnail(), std::optional(QByteArray("png")));
        // Compares whole sessions, so adding a cover and removing it again must leave no trace in
        // any compared field.
        QCOMPARE(replaced.withoutCover(), removed);
    }
};

MORVANE_TEST(TestProjectSession)
#include "tst_project_session.moc"
