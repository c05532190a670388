// Editing the open book's settings from the menu: the sheet opens with the book's values, the
// repository receives what the author saved, and the next opening shows it.
#include "app/morvane_app.h"
#include "features/project/application/project_repository.h"
#include "features/project/infrastructure/memory_current_project_store.h"
#include "features/project/infrastructure/memory_recent_projects_repository.h"
#include "core/ui/morvane_overlay_layer.h"
#include "features/project/domain/project_save_exception.h"
#include "features/project/presentation/project_settings_sheet.h"
#include "support/test_registry.h"

#include <QComboBox>
#include <QLabel>
#include <QPromise>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

using namespace morvane;

namespace {

// Gives back a future that is already finished and holds a std::logic_error. Nothing is thrown at
// the call itself: the error comes out when the caller asks for the result, so a repository call
// outside this flow shows up as a failed operation instead of one that never ends.
template<typename T>
QFuture<T> unused()
{
    return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(std::logic_error("unused")));
}

// Keeps the saved settings; everything else is out of this flow.
class SettingsRepository : public ProjectRepository
{
public:
    // The two values of one saveSettings call that the tests look at; the session, description,
    // appearance and cover arguments are not kept.
    struct Saved
    {
        QString title;
        PageSetup pageSetup;
    };
    // One entry for each saveSettings call, in call order, so its size tells how many saves have
    // reached the repository, finished or not.
    QList<Saved> saved;
    // When set, a save waits for the test to finish it.
    std::unique_ptr<QPromise<void>> held;

    // Records the call before deciding how it ends. A test can therefore wait for saved to grow
    // and know that the save has begun, even while held keeps it unfinished.
    QFuture<void> saveSettings(const ProjectSession &, const QString &title, const QString &,
                               const PageSetup &pageSetup, const DocumentAppearance &,
                               const ProjectCoverChange &) override
    {
        saved.append({title, pageSetup});
        if (held) {
            // start() marks the future as running before it is handed out, so the caller receives
            // a save still in progress. There is a single promise, so held serves one save per
            // test.
            held->start();
            return held->future();
        }
        return QtFuture::makeReadyFuture();
    }

    QFuture<MorvaneDocument> readChapter(const ProjectSession &, const QString &) override
    {
        return unused<MorvaneDocument>();
    }
    // The book is saved before it closes.
    QFuture<void> save(const ProjectSession &, const MorvaneDocument &) override
    {
        return QtFuture::makeReadyFuture();
    }
    QFuture<BookOutline> readOutline(const ProjectSession &) override
    {
        return unused<BookOutline>();
    }
    QFuture<BookOutline> addChapter(const ProjectSession &, const MorvaneDocument &,
                                    const std::optional<MorvaneDocument> &,
                                    const std::optional<BookOutline> &,
                                    std::shared_ptr<WorkProgress>) override
    {
        return unused<BookOutline>();
    }
    QFuture<BookOutline> deleteChapter(const ProjectSession &, const QString &,
                                       const std::optional<MorvaneDocument> &,
                                       const std::optional<BookOutline> &) override
    {
        return unused<BookOutline>();
    }
    QFuture<BookOutline> reorderChapters(const ProjectSession &, const QStringList &) override
    {
        return unused<BookOutline>();
    }
    QFuture<void> saveChapterTransfer(const ProjectSession &, const MorvaneDocument &,
                                      const MorvaneDocument &) override
    {
        return unused<void>();
    }
    QFuture<std::optional<MorvaneDocument>> readChapterAt(const ProjectSession &, const QString &,
                                                          const QString &) override
    {
        return unused<std::optional<MorvaneDocument>>();
    }
    QFuture<MorvaneDocument> restoreChapter(const ProjectSession &, const QString &,
                                            const QString &) override
    {
        return unused<MorvaneDocument>();
    }
    QFuture<BookOutline> restoreBook(const ProjectSession &, const QString &) override
    {
        return unused<BookOutline>();
    }
    QFuture<QList<ProjectHistoryEntry>> readHistory(const ProjectSession &) override
    {
        return unused<QList<ProjectHistoryEntry>>();
    }
    QFuture<QList<WorkingChange>> readWorkingChanges(const ProjectSession &) override
    {
        return unused<QList<WorkingChange>>();
    }
    QFuture<bool> fixateChanges(const ProjectSession &, const QString &) override
    {
        return unused<bool>();
    }
    QFuture<void> createVersion(const ProjectSession &, const ProjectVersion &) override
    {
        return unused<void>();
    }
    QFuture<void> fixateAndCreateVersion(const ProjectSession &, const QString &,
                                         const ProjectVersion &) override
    {
        return unused<void>();
    }
};

// The application with a book open in the workspace.
struct OpenBook
{
    QMainWindow window;
    MemoryRecentProjectsRepository recent;
    MemoryCurrentProjectStore current;
    SettingsRepository repository;
    // Declared last so that it is destroyed first: the application was given the window, both
    // stores and the repository by address or reference, and they have to outlive it.
    std::unique_ptr<MorvaneApp> app;

    OpenBook()
    {
        window.resize(1200, 900);
        MorvaneAppInputs inputs;
        inputs.recentProjects = &recent;
        inputs.currentProjectStore = &current;
        inputs.repository = &repository;
        inputs.initialLocation = kWorkspaceRoute;
        // The session is made by hand from plain values and default page setup and appearance, so
        // no project file is opened to reach the workspace.
        inputs.initialSession = ProjectSession(
            QStringLiteral("p"), QStringLiteral("Книга"), QStringLiteral("Анна"),
            QStringLiteral("/books/p.mrv"), QStringLiteral("/tmp/morvane-open-p"),
            MorvaneDocument(), PageSetup(), DocumentAppearance(), std::nullopt, std::nullopt);
        app = std::make_unique<MorvaneApp>(window, std::move(inputs));
        window.show();
    }

    // A sheet still on screen and not on its way out.
    bool showsSheet() const
    {
        // A sheet that is closing can still be among the window's children, so finding its surface
        // is not enough; the layer above it is asked whether it is closing. A surface whose parent
        // is not an overlay layer gives a null cast and is passed over.
        for (auto *surface : window.findChildren<QWidget *>(QStringLiteral("morvane-sheet-surface")))
            if (auto *layer = qobject_cast<MorvaneOverlayLayer *>(surface->parentWidget());
                layer && !layer->isClosing())
                return true;
        return false;
    }

    QStringList toasts() const
    {
        // Collects the text of each toast label that still exists under the window, and gives an
        // empty list when there is none.
        QStringList texts;
        for (auto *toast : window.findChildren<QLabel *>(QStringLiteral("morvane-toast")))
            texts.append(toast->text());
        return texts;
    }
};

} // namespace

class TestProjectSettingsFlow : public QObject
{
    Q_OBJECT

private slots:
    // Follows one save outwards: first the arguments the repository received, then the title and
    // the shelf entry inside the application, and last the values in a newly opened sheet.
    void savedSettingsReachTheRepositoryAndShowNextTime()
    {
        OpenBook book;
        QMainWindow &window = book.window;
        MorvaneApp &app = *book.app;
        SettingsRepository &repository = book.repository;
        MemoryRecentProjectsRepository &recent = book.recent;
        QVERIFY(app.commands().isBound(AppCommand::openProjectSettings));
        // The open book is put on the shelf once it is on screen; the rename follows that.
        QTRY_COMPARE(recent.load().size(), 1);

        app.commands().openProjectSettings();
        auto *sheet = window.findChild<ProjectSettingsSheet *>();
        QVERIFY(sheet);
        sheet->findChild<QLineEdit *>(QStringLiteral("settings-title-field"))
            ->setText(QStringLiteral("Новое имя"));
        auto *format = sheet->findChild<QComboBox *>(QStringLiteral("settings-format-picker"));
        // QComboBox emits activated only for a choice made by the user, not for an index set from
        // code, so the test emits it itself. It passes the enum value where a row index is
        // expected, so the picker's rows have to stand in the order of PageFormat.
        emit format->activated(int(PageFormat::letter));
        window.findChild<QPushButton *>(QStringLiteral("save-settings-button"))->click();
        QTRY_COMPARE(repository.saved.size(), 1);
        QCOMPARE(repository.saved.first().title, QStringLiteral("Новое имя"));
        QCOMPARE(repository.saved.first().pageSetup.format(), PageFormat::letter);
        QTRY_COMPARE(app.titleController().value().title(), QStringLiteral("Новое имя"));
        QTRY_COMPARE(recent.load().first().title(), QStringLiteral("Новое имя"));

        // The first sheet has to be deleted before the next one opens. Otherwise findChild could
        // return the old sheet, whose fields hold the typed values anyway, and the checks below
        // would prove nothing.
        QTRY_VERIFY(!window.findChild<ProjectSettingsSheet *>());
        app.commands().openProjectSettings();
        auto *again = window.findChild<ProjectSettingsSheet *>();
        QVERIFY(again);
        // The repository here never hands saved settings back, so the values in the new sheet must
        // come from what the application kept after the save.
        QCOMPARE(again->pageSetup().format(), PageFormat::letter);
        QCOMPARE(again->findChild<QLineEdit *>(QStringLiteral("settings-title-field"))->text(),
                 QStringLiteral("Новое имя"));
    }

    void aSheetClosesWithTheBook_data()
    {
        // Chooses which sheet is opened over the book; both rows then go through the same closing
        // steps.
        QTest::addColumn<bool>("about");
        QTest::newRow("settings") << false;
        QTest::newRow("about") << true;
    }

    void aSheetClosesWithTheBook()
    {
        QFETCH(bool, about);
        OpenBook book;
        if (about)
            book.app->commands().openAbout();
        else
            book.app->commands().openProjectSettings();
        // Checked without running the event loop, so the command has to show the sheet before it
        // returns. Without this check the later one for no sheet would also pass if none had ever
        // opened.
        QVERIFY(book.showsSheet());

        book.app->commands().closeProject();
        // Closing saves the book first and goes on when that future is finished, so the route is
        // waited for and not read at once.
        QTRY_COMPARE(book.app->router().currentPath(), kLauncherRoute);
        // Not retried: by the time the launcher is reached the sheet must already be gone or
        // closing. The widget itself may be deleted later, which the next line waits for.
        QVERIFY(!book.showsSheet());
        QTRY_VERIFY(!book.window.findChild<ProjectSettingsSheet *>());
        // Closing the book drops the open sheet without sending its values to the repository.
        QVERIFY(book.repository.saved.isEmpty());
    }

    // Keeps a settings save unfinished, closes the book around it, and only then lets the save
    // fail, to see that the message still reaches the author from the launcher.
    void aSaveThatFailsAfterTheBookClosedIsReported()
    {
        OpenBook book;
        // Must be set before the button is clicked, because saveSettings looks at it at the moment
        // of the call.
        book.repository.held = std::make_unique<QPromise<void>>();
        book.app->commands().openProjectSettings();
        book.window.findChild<QPushButton *>(QStringLiteral("save-settings-button"))->click();
        QTRY_COMPARE(book.repository.saved.size(), 1);

        book.app->commands().closeProject();
        // The launcher is reached while the promise is still open, so closing the book must not
        // wait for the settings save.
        QTRY_COMPARE(book.app->router().currentPath(), kLauncherRoute);
        // The exception has to be stored before finish(), since a finished future no longer
        // accepts one.
        book.repository.held->setException(std::make_exception_ptr(
            ProjectSaveException(QStringLiteral("Не удалось сохранить настройки проекта."))));
        book.repository.held->finish();
        // The whole list is compared, so the match needs a single toast carrying the exception's
        // own text; the same message shown twice would not match.
        QTRY_COMPARE(book.toasts(),
                     QStringList{QStringLiteral("Не удалось сохранить настройки проекта.")});
    }
};

MORVANE_TEST(TestProjectSettingsFlow)
#include "tst_project_settings_flow.moc"
