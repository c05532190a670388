// The launcher: which pane an author lands on, the clear confirmation, and that each action runs
// its flow once.
#include "app/app_commands.h"
#include "app/launcher_book_card.h"
#include "app/project_launcher_screen.h"
#include "features/project/application/project_creation_coordinator.h"
#include "features/project/application/project_launcher_view_model.h"
#include "features/project/application/project_open_coordinator.h"
#include "features/project/application/project_open_progress.h"
#include "features/project/application/recent_projects_controller.h"
#include "features/project/infrastructure/memory_recent_projects_repository.h"
#include "core/base/morvane_exception.h"
#include "core/ui/morvane_fonts.h"
#include "core/ui/morvane_overlay_layer.h"
#include "core/ui/morvane_theme.h"
#include "support/test_registry.h"

#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace morvane;

namespace {

// Two entries with the same id are equal in every field, the time included, so a test can compare
// the shelf with a freshly made entry.
RecentProject entry(const QString &id)
{
    return RecentProject(id, QStringLiteral("Книга ") + id, QString(), "/books/" + id + ".mrv",
                         UtcTime::fromMicroseconds(1));
}

// Counts the requests and answers each with nothing, as a cancelled dialog does.
class CountingCoordinators : public ProjectOpenCoordinator, public ProjectCreationCoordinator
{
public:
    QFuture<std::optional<ProjectSession>> openProject(std::function<void()>) override
    {
        ++opens;
        if (failOpen)
            return QtFuture::makeExceptionalFuture<std::optional<ProjectSession>>(
                std::make_exception_ptr(MorvaneException(QStringLiteral("Проект повреждён."))));
        return QtFuture::makeReadyFuture(std::optional<ProjectSession>());
    }
    // Not counted here: the screen gets its own function for recent books from LauncherFixture,
    // and that one counts in recentOpens.
    QFuture<std::optional<ProjectSession>> openRecentProject(const RecentProject &,
                                                             std::function<void()>) override
    {
        return QtFuture::makeReadyFuture(std::optional<ProjectSession>());
    }
    QFuture<std::optional<ProjectSession>> createBlankProject(const CreateProjectRequest &request,
                                                              std::function<void()>) override
    {
        // Recorded before the failure is decided, so a test can wait for the request to arrive
        // whether the creation then fails or is cancelled.
        requests.append(request);
        if (failCreation)
            return QtFuture::makeExceptionalFuture<std::optional<ProjectSession>>(
                std::make_exception_ptr(MorvaneException(QStringLiteral("Диск полон."))));
        return QtFuture::makeReadyFuture(std::optional<ProjectSession>());
    }

    bool failCreation = false;
    bool failOpen = false;
    int opens = 0;
    QList<CreateProjectRequest> requests;
};

// The shelf's store, whose saves can be made to fail.
class ShelfStore : public MemoryRecentProjectsRepository
{
public:
    using MemoryRecentProjectsRepository::MemoryRecentProjectsRepository;
    // A failed save ends as a future with an exception and leaves the stored list as it was;
    // otherwise the store in memory does the work.
    QFuture<QList<RecentProject>> save(const QList<RecentProject> &projects) override
    {
        if (failSaves) {
            return QtFuture::makeExceptionalFuture<QList<RecentProject>>(
                std::make_exception_ptr(MorvaneException(QStringLiteral("База данных занята."))));
        }
        return MemoryRecentProjectsRepository::save(projects);
    }
    bool failSaves = false;
};

// The screen works on pointers to other members, and the window owns the screen. The window is
// therefore declared after them, so it is destroyed first and takes the screen along while they
// still exist.
struct LauncherFixture
{
    ShelfStore repository;
    RecentProjectsController recent{&repository};
    CountingCoordinators coordinators;
    ProjectOpenProgress progress;
    ProjectLauncherViewModel viewModel{coordinators, coordinators, progress};
    AppCommands commands;
    QWidget window;
    ProjectLauncherScreen *screen = nullptr;
    // Recent books asked for; each answered as a cancelled dialog.
    int recentOpens = 0;

    // Leaves the shelf unloaded, so a test can act before the list arrives and calls recent.load()
    // when it wants the books. An action given here is passed on as the one to run on arrival.
    explicit LauncherFixture(QList<RecentProject> stored = {},
                     ProjectLauncherAction action = ProjectLauncherAction::none)
        : repository(std::move(stored))
    {
        window.resize(1300, 860);
        ProjectLauncherScreen::Inputs inputs;
        inputs.viewModel = &viewModel;
        inputs.recentProjects = &recent;
        inputs.commands = &commands;
        inputs.initialAction = action;
        inputs.openRecent = [this](const RecentProject &) {
            ++recentOpens;
            return QtFuture::makeReadyFuture(std::optional<ProjectSession>());
        };
        screen = new ProjectLauncherScreen(inputs, &window);
        // No layout ties the screen to the window, so its size is set by hand, and a test that
        // wants another width resizes the screen itself.
        screen->resize(window.size());
        window.show();
    }

    template<typename T = QWidget>
    T *find(const QString &key) const
    {
        return window.findChild<T *>(key);
    }

    // The sheet leaves with a short motion; only the one still taking input counts.
    QPushButton *liveButton(const QString &key) const
    {
        for (auto *button : window.findChildren<QPushButton *>(key)) {
            // A button outside an overlay layer does not count, nor one that is disabled or
            // hidden: a sheet on its way out may keep a button of the same name in the tree.
            if (button->isEnabled() && button->isVisible()
                && MorvaneOverlayLayer::enclosing<MorvaneOverlayLayer>(button))
                return button;
        }
        return nullptr;
    }

    // The field of the sheet that is still open.
    QLineEdit *liveField(const QString &key) const
    {
        for (auto *edit : window.findChildren<QLineEdit *>(key)) {
            if (edit->isVisible() && MorvaneOverlayLayer::enclosing<MorvaneOverlayLayer>(edit))
                return edit;
        }
        return nullptr;
    }
};

} // namespace

class TestProjectLauncherScreen : public QObject
{
    Q_OBJECT

private slots:
    // The third row has the same 2 books as the second and differs in the click on the templates
    // before loading: the author's own choice wins over the shelf.
    void landsOnTheShelfOnlyWhenItHasProjects_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("userChoseTemplatesFirst");
        QTest::addColumn<LauncherSection>("section");
        QTest::newRow("new author") << 0 << false << LauncherSection::templates;
        QTest::newRow("returning author") << 2 << false << LauncherSection::recent;
        QTest::newRow("choice made before the list loaded")
            << 2 << true << LauncherSection::templates;
    }

    void landsOnTheShelfOnlyWhenItHasProjects()
    {
        QFETCH(int, stored);
        QFETCH(bool, userChoseTemplatesFirst);
        QFETCH(LauncherSection, section);
        QList<RecentProject> projects;
        for (int i = 0; i < stored; ++i)
            projects.append(entry(QString::number(i)));
        LauncherFixture fx(projects);
        // The list is not loaded yet: nothing is settled.
        QCOMPARE(fx.screen->section(), LauncherSection::templates);
        if (userChoseTemplatesFirst)
            fx.find<QPushButton>(QStringLiteral("templates-section"))->click();
        fx.recent.load();
        QCOMPARE(fx.screen->section(), section);
        // With 0 books the templates are on view, and the empty notice must still be ready on the
        // shelf behind them. isHidden() looks at the widget's own state and not at its parents;
        // isVisible() would be false there.
        QCOMPARE(!fx.find(QStringLiteral("recent-projects-empty"))->isHidden(),
                 stored == 0);
        for (int i = 0; i < stored; ++i)
            QVERIFY(fx.find(QStringLiteral("recent-project-card-%1").arg(i)));

        // Once settled, later changes of the list do not move the author.
        fx.recent.clear();
        QCOMPARE(fx.screen->section(), section);
    }

    void clearConfirmationCountsTheEntries_data()
    {
        // 11 ends in 1 yet takes the plural sentence, so the choice cannot be made by the last
        // digit. The count in brackets lets 3 and 11 share one wording.
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("description");
        QTest::newRow("one") << 1 << "Одна запись исчезнет с полки недавних.";
        QTest::newRow("three") << 3 << "Записи (3) исчезнут с полки недавних.";
        QTest::newRow("eleven") << 11 << "Записи (11) исчезнут с полки недавних.";
    }

    void clearConfirmationCountsTheEntries()
    {
        QFETCH(int, count);
        QFETCH(QString, description);
        QCOMPARE(clearRecentsDescription(count), description);
    }

    void clearingAsksFirstAndOnlyWhenThereIsSomethingToClear()
    {
        LauncherFixture fx({entry("a"), entry("b"), entry("c")});
        fx.recent.load();
        fx.find<QPushButton>(QStringLiteral("clear-recent-projects-button"))->click();
        QPushButton *confirm = fx.liveButton(QStringLiteral("confirm-clear-recent-projects"));
        QVERIFY(confirm);
        QVERIFY(fx.window.findChild<QWidget *>(QStringLiteral("morvane-sheet-surface")));
        QCOMPARE(fx.recent.projects().size(), 3);
        confirm->click();
        QTRY_VERIFY(fx.recent.projects().isEmpty());
        QVERIFY(fx.repository.load().isEmpty());
        QTRY_VERIFY(!fx.liveButton(QStringLiteral("confirm-clear-recent-projects")));

        // Called directly, with the shelf now empty: no sheet opens, as there is nothing to
        // confirm.
        fx.screen->clearRecents();
        QVERIFY(!fx.liveButton(QStringLiteral("confirm-clear-recent-projects")));
    }

    void forgettingACardRemovesOnlyIt()
    {
        LauncherFixture fx({entry("a"), entry("b")});
        fx.recent.load();
        auto *forget = fx.find<QWidget>(QStringLiteral("forget-recent-button-a"));
        QVERIFY(forget);
        QVERIFY(!forget->isVisible());
        // The click is invoked by name through the meta-object, since the button is known here as
        // a plain QWidget and is not visible.
        QMetaObject::invokeMethod(forget, "click");
        QCOMPARE(fx.recent.projects(), QList<RecentProject>{entry("b")});
        // The list has changed at once, but the card may leave the tree later, hence the waiting
        // check.
        QTRY_VERIFY(!fx.find(QStringLiteral("recent-project-card-a")));
        QVERIFY(fx.find(QStringLiteral("recent-project-card-b")));
    }

    // The shelf shows the change at once; its save ends later, and when it fails the author hears
    // why.
    void aShelfThatCannotBeSavedIsTold()
    {
        LauncherFixture fx({entry("a"), entry("b")});
        fx.recent.load();
        fx.repository.failSaves = true;
        fx.screen->forgetRecent(entry("a"));
        QCOMPARE(fx.recent.projects(), QList<RecentProject>{entry("b")});
        QTRY_VERIFY(fx.find(QStringLiteral("morvane-toast")));
        QCOMPARE(fx.find<QLabel>(QStringLiteral("morvane-toast"))->text(),
            QStringLiteral("База данных занята."));
    }

    void createRunsOnceWithTheTrimmedTitleAndNeverForSpaces()
    {
        LauncherFixture fx;
        fx.find<QPushButton>(QStringLiteral("sidebar-create-project-button"))->click();
        auto *title = fx.find<QLineEdit>(QStringLiteral("project-title-field"));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("Новая книга"));
        QPushButton *create = fx.liveButton(QStringLiteral("create-project-button"));
        title->setText(QStringLiteral("   "));
        create->click();
        // Gives a request sent through the event loop time to arrive; checked at once, an empty
        // list would prove little.
        QTest::qWait(20);
        QVERIFY(fx.coordinators.requests.isEmpty());
        QVERIFY(fx.liveButton(QStringLiteral("create-project-button")));

        title->setText(QStringLiteral("  Северный ветер "));
        fx.find<QLineEdit>(QStringLiteral("project-author-field"))
            ->setText(QStringLiteral(" Анна "));
        create->click();
        // The second click comes with no pause, when the first request need not have arrived yet;
        // it must not make another.
        create->click();
        QTRY_COMPARE(fx.coordinators.requests.size(), 1);
        // Both ends are trimmed and the space within is kept: two leading spaces and one trailing
        // go from the title, one on each side from the author.
        QCOMPARE(fx.coordinators.requests.first().title(), QStringLiteral("Северный ветер"));
        QCOMPARE(fx.coordinators.requests.first().author(), QStringLiteral("Анна"));
        QTest::qWait(20);
        QCOMPARE(fx.coordinators.requests.size(), 1);
    }

    void cancellingTheFileDialogBringsTheSheetBack_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("dialog cancelled") << false;
        QTest::newRow("creation failed") << true;
    }

    void cancellingTheFileDialogBringsTheSheetBack()
    {
        QFETCH(bool, fails);
        LauncherFixture fx;
        fx.coordinators.failCreation = fails;
        fx.find<QPushButton>(QStringLiteral("sidebar-create-project-button"))->click();
        fx.find<QLineEdit>(QStringLiteral("project-title-field"))->setText(QStringLiteral("Роман"));
        fx.find<QLineEdit>(QStringLiteral("project-author-field"))->setText(QStringLiteral("Анна"));
        fx.liveButton(QStringLiteral("create-project-button"))->click();
        QTRY_COMPARE(fx.coordinators.requests.size(), 1);

        if (fails) {
            // A failure is told, and the sheet does not come back over the notice.
            QTRY_VERIFY(fx.find(QStringLiteral("morvane-toast")));
            QTest::qWait(50);
            QVERIFY(!fx.liveButton(QStringLiteral("create-project-button")));
            return;
        }
        QTRY_VERIFY(fx.liveButton(QStringLiteral("create-project-button")));
        // The first sheet may still be in the tree while it closes, so its fields are passed over
        // and those of the returned sheet are read. What the author typed must be in them again.
        QLineEdit *title = fx.liveField(QStringLiteral("project-title-field"));
        QLineEdit *author = fx.liveField(QStringLiteral("project-author-field"));
        QVERIFY(title && author);
        QCOMPARE(title->text(), QStringLiteral("Роман"));
        QCOMPARE(author->text(), QStringLiteral("Анна"));
    }

    // A broken file was refused; then a recent book is looked for and the dialog cancelled: the
    // old refusal is not told again as if it were the answer.
    void anEarlierErrorIsNotShownForALaterAction()
    {
        LauncherFixture fx({ entry(QStringLiteral("moved")) });
        fx.recent.load();
        fx.coordinators.failOpen = true;
        fx.find<QPushButton>(QStringLiteral("open-project-button"))->click();
        QTRY_VERIFY(fx.find(QStringLiteral("morvane-toast")));
        // Counts the toasts that carry the text of the old refusal, so another message would not
        // disturb the count; each comparison adds 1 or 0.
        const auto told = [&fx] {
            int count = 0;
            for (QLabel *label : fx.window.findChildren<QLabel *>(QStringLiteral("morvane-toast")))
                count += label->text() == QStringLiteral("Проект повреждён.");
            return count;
        };
        QCOMPARE(told(), 1);
        // Removed by hand so that the last count starts from 0 and would find only a refusal told
        // anew.
        delete fx.find(QStringLiteral("morvane-toast"));
        auto *card = fx.find<LauncherBookCard>(QStringLiteral("recent-project-moved"));
        QVERIFY(card);
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
        QTRY_COMPARE(fx.recentOpens, 1);
        // recentOpens goes up before the empty answer is dealt with. Running the event loop lets
        // that answer through, so a toast wrongly shown for it would be there to count.
        QCoreApplication::processEvents();
        QCOMPARE(told(), 0);
    }

    void arrivalActionAndMenuCommandRunTheOpenFlow()
    {
        LauncherFixture fx({}, ProjectLauncherAction::openProject);
        QCOMPARE(fx.coordinators.opens, 0); // not before the screen is shown
        // The opening waits for the event loop, so the count is still 0 right after construction.
        // After the pause below it must still be 1, as arriving runs the action once.
        QTRY_COMPARE(fx.coordinators.opens, 1);
        QTest::qWait(20);
        QCOMPARE(fx.coordinators.opens, 1);
        QVERIFY(fx.commands.isBound(AppCommand::createProject));
        fx.commands.openProject();
        QTRY_COMPARE(fx.coordinators.opens, 2);
        // Deleting the screen takes it out of the window's children, so the window does not delete
        // it again. The commands outlive it and must not stay bound to it.
        delete fx.screen;
        QVERIFY(!fx.commands.isBound(AppCommand::openProject));
    }

    void everyRowOfACardMenuHasItsIcon()
    {
        LauncherFixture fx({entry(QStringLiteral("a"))});
        fx.recent.load();
        auto *card = fx.find<LauncherBookCard>(QStringLiteral("recent-project-a"));
        QVERIFY(card);
        emit card->menuRequested(card->mapToGlobal(QPoint(20, 20)));
        for (const QString &key : {QStringLiteral("open-recent-project-a"),
                                   QStringLiteral("reveal-recent-project-a"),
                                   QStringLiteral("copy-recent-project-path-a"),
                                   QStringLiteral("forget-recent-project-a")}) {
            QWidget *row = fx.find(key);
            QVERIFY2(row, qPrintable(key));
            // The 14 px glyph sits 9 px in from the row's left edge, before the label.
            const QImage image = row->grab().toImage();
            int inked = 0;
            // Walks the 14 by 14 px box of the glyph. In a row 34 px high y runs from 10 to 23 and
            // x from 9 to 22, 196 pixels in all.
            for (int y = (row->height() - 14) / 2; y < (row->height() + 14) / 2; ++y)
                for (int x = 9; x < 23; ++x)
                    inked += image.pixelColor(x, y).lightness() < 200 ? 1 : 0;
            // More than 8 dark pixels means that something was drawn. Lightness runs from 0 to 255
            // and anything below 200 counts as ink, so an empty box on a light menu gives 0.
            QVERIFY2(inked > 8, qPrintable(key));
        }
    }

    void templateCardLinesWrapInsteadOfBeingCut()
    {
        const QFont font = theme::interfaceFont(12);
        const QString line = QStringLiteral("Пример структуры большой рукописи");
        const QStringList lines = cardTextLines(line, font, LauncherBookCard::kCoverWidth);
        QCOMPARE(lines.size(), 2);
        // Joining with one space gives the text back, so the break falls at a space and no letter
        // is lost or doubled.
        QCOMPARE(lines.join(u' '), line);
        QCOMPARE(cardTextLines(QStringLiteral("Роман"), font, LauncherBookCard::kCoverWidth),
                 QStringList{QStringLiteral("Роман")});
        // What does not fit in two lines is cut at the end of the second.
        const QStringList long_ = cardTextLines(line.repeated(4), font,
                                                LauncherBookCard::kCoverWidth);
        QCOMPARE(long_.size(), 2);
        QVERIFY(long_.last().endsWith(QChar(0x2026)));
    }

    void coversAreLetteredInCormorantGaramond()
    {
        // Qt replaces a missing family with another one without an error, so the covers would go
        // on being drawn, only in the wrong letters. Cyrillic is checked apart because a font can
        // be present and lack it.
        QVERIFY(QFontDatabase::families().contains(kCoverLetteringFontFamily));
        QVERIFY(QFontDatabase::writingSystems(kCoverLetteringFontFamily)
                    .contains(QFontDatabase::Cyrillic));
    }

    void sidebarButtonsHaveTheirOwnHeights_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("height");
        QTest::newRow("create") << "sidebar-create-project-button" << 42;
        QTest::newRow("import") << "import-word-button" << 38;
        QTest::newRow("open") << "open-project-button" << 40;
    }

    void sidebarButtonsHaveTheirOwnHeights()
    {
        QFETCH(QString, key);
        QFETCH(int, height);
        LauncherFixture fx;
        // The heights come from the layout, which may not have run before the window is up.
        QVERIFY(QTest::qWaitForWindowExposed(&fx.window));
        QTRY_COMPARE(fx.find(key)->height(), height);
    }

    void narrowWindowsGetTheCompactLayout()
    {
        LauncherFixture fx;
        QCOMPARE(fx.find(QStringLiteral("launcher-sidebar"))->width(), 252);
        // The fixture gives 1300 px, where the sidebar has 252; at 1000 the screen is compact and
        // the sidebar has 220. The width is read right after resize(), with no wait, so the layout
        // has to change within the resize.
        fx.screen->resize(1000, 800);
        QVERIFY(fx.screen->isCompact());
        QCOMPARE(fx.find(QStringLiteral("launcher-sidebar"))->width(), 220);
    }
};

MORVANE_TEST(TestProjectLauncherScreen)
#include "tst_project_launcher_screen.moc"
