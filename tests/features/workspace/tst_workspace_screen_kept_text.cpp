// A book opened while a working folder of an earlier session, kept after its last save failed,
// holds newer text: the author is asked, the text comes back into the book after a safety
// snapshot or is let go, and until the answer the save indicator does not say all is saved.
#include "core/model/document_json_codec.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/working_folder_marks.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/presentation/workspace_screen.h"
#include "support/project_book_fixture.h"
#include "support/test_registry.h"

#include <QPushButton>
#include <QTest>

using namespace morvane;
using namespace std::chrono_literals;
using test::resultOf;

namespace {

struct KeptTextFixture
{
    KeptTextFixture()
        : kept(ProjectWorkspace::createOpenFolder())
    {
        // The folder of a session whose packing failed: a newer first chapter and one more.
        const ProjectWorkspace folder(kept);
        folder.writeOrder({ "c1", "c2", "c3" });
        const QList<std::pair<QString, QString>> chapters
            = { { "c1", "Текст из оставленной папки" }, { "c2", "Текст c2" },
                  { "c3", "Глава, которой не было" } };
        for (const auto &[id, text] : chapters) {
            folder.writeJson(ProjectWorkspace::documentPath(id),
                DocumentJsonCodec::encode(
                    test::oneParagraphChapter(id, QStringLiteral("Глава ") + id, text)));
        }
        WorkingFolderMarks::setUnsaved(kept, true, book.session().filePath());
        // Saved since the last snapshot: only a safety snapshot keeps it in the history.
        resultOf(book.repository().save(
            book.session(), test::oneParagraphChapter("c2", "Глава c2", "Правка после снимка")));
    }
    ~KeptTextFixture()
    {
        screen.reset();
        ProjectWorkspace::removeFolder(kept);
    }

    WorkspaceScreen &open()
    {
        WorkspaceScreenInputs inputs;
        inputs.session = book.session();
        inputs.repository = &book.repository();
        inputs.autosaveDebounce = 60000ms;
        screen = std::make_unique<WorkspaceScreen>(std::move(inputs));
        QObject::connect(screen.get(), &WorkspaceScreen::saveStateChanged,
            [this](SaveStatus status, const std::optional<UtcTime> &) { shownStatus = status; });
        screen->resize(1400, 860);
        screen->show();
        return *screen;
    }
    QPushButton *button(const QString &nameOrText) const
    {
        for (QPushButton *button : screen->window()->findChildren<QPushButton *>()) {
            if (button->isVisible()
                && (button->objectName() == nameOrText || button->text() == nameOrText))
                return button;
        }
        return nullptr;
    }
    QWidget *sheet() const
    {
        auto *shown = screen->window()->findChild<QWidget *>(QStringLiteral("kept-text-sheet"));
        return shown && shown->isVisible() ? shown : nullptr;
    }
    QString openChapterText() const
    {
        return screen->bookSession()->documentController()->blocks().constFirst().text();
    }

    test::ProjectBookFixture book { 2 };
    QString kept;
    std::unique_ptr<WorkspaceScreen> screen;
    std::optional<SaveStatus> shownStatus;
};

} // namespace

class TestWorkspaceScreenKeptText : public QObject
{
    Q_OBJECT

private slots:
    void theAuthorIsAskedAboutTheKeptText_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("textAfter");
        QTest::addColumn<QStringList>("chaptersAfter");
        QTest::addColumn<bool>("folderStays");
        QTest::newRow("take it back")
            << "take-back-kept-text"
            << "Текст из оставленной папки" << QStringList { "c1", "c2", "c3" } << false;
        QTest::newRow("let it go") << "discard-kept-text"
                                   << "Текст c1" << QStringList { "c1", "c2" } << false;
        QTest::newRow("later") << "Позже"
                               << "Текст c1" << QStringList { "c1", "c2" } << true;
    }
    void theAuthorIsAskedAboutTheKeptText()
    {
        QFETCH(QString, answer);
        QFETCH(QString, textAfter);
        QFETCH(QStringList, chaptersAfter);
        QFETCH(bool, folderStays);
        KeptTextFixture f;
        WorkspaceScreen &screen = f.open();
        QTRY_VERIFY_WITH_TIMEOUT(f.sheet(), 20000);
        QCOMPARE(screen.keptText().size(), 1);
        QCOMPARE(screen.keptText().constFirst().folder, QDir::cleanPath(f.kept));
        // The book on screen is the older text: it is not all saved.
        QTRY_COMPARE(f.shownStatus, std::optional(SaveStatus::pending));
        QCOMPARE(f.openChapterText(), QStringLiteral("Текст c1"));

        QPushButton *choice = f.button(answer);
        QVERIFY(choice);
        choice->click();
        QTRY_VERIFY(!f.sheet());
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo::exists(f.kept), folderStays, 20000);
        QTRY_COMPARE(f.openChapterText(), textAfter);
        QCOMPARE(f.book.storedOrder(), chaptersAfter);
        QCOMPARE(
            f.shownStatus, std::optional(folderStays ? SaveStatus::pending : SaveStatus::saved));
        QCOMPARE(WorkingFolderMarks::isUnsaved(f.kept), folderStays);
        if (answer == QLatin1String("take-back-kept-text")) {
            // What the book held before stays in the history.
            const QList<ProjectHistoryEntry> history
                = resultOf(f.book.repository().readHistory(f.book.session()));
            QCOMPARE(history.constFirst().description(),
                QStringLiteral("перед возвращением текста из оставленной рабочей папки"));
            const auto before = resultOf(f.book.repository().readChapterAt(
                f.book.session(), history.constFirst().id(), "c2"));
            QCOMPARE(before->blocks().constFirst().text(), QStringLiteral("Правка после снимка"));
            QCOMPARE(f.book.storedChapter("c3").blocks().constFirst().text(),
                QStringLiteral("Глава, которой не было"));
        }
    }
};

MORVANE_TEST(TestWorkspaceScreenKeptText)
#include "tst_workspace_screen_kept_text.moc"
