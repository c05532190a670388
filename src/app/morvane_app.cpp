#include "app/morvane_app.h"

#include "app/about_morvane_sheet.h"
#include "app/main_window_chrome.h"
#include "app/morvane_book_sections.h"
#include "app/morvane_window_frame.h"
#include "app/morvane_window_title_bar.h"
#include "app/project_launcher_screen.h"
#include "app/project_open_curtain.h"
#include "app/quit_without_saving_sheet.h"
#include "core/base/delivered_to.h"
#include "core/base/future_coroutine.h"
#include "core/base/log.h"
#include "core/base/morvane_exception.h"
#include "core/base/worker_pools.h"
#include "core/text/after_colon.h"
#include "core/ui/frame_drawn.h"
#include "core/ui/morvane_file_dialog.h"
#include "core/ui/morvane_toast.h"
#include "core/ui/window_close_between_frames.h"
#include "features/agent_settings/application/agent_settings_repository.h"
#include "features/agent_settings/presentation/agent_settings_sheet.h"
#include "features/history/infrastructure/history_consolidation.h"
#include "features/pdf_export/application/pdf_export_service.h"
#include "features/pdf_export/infrastructure/morvane_pdf_document_codec.h"
#include "features/pdf_export/presentation/system_pdf_output_gateway.h"
#include "features/project/application/project_repository.h"
#include "features/project/domain/error_text.h"
#include "features/project/infrastructure/open_containing_folder.h"
#include "features/project/infrastructure/project_cover_files.h"
#include "features/project/infrastructure/project_file_locks.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/working_folder_closing.h"
#include "features/project/presentation/project_settings_sheet.h"
#include "features/updates/application/app_updater.h"
#include "features/word/application/word_import_export_service.h"
#include "features/word/infrastructure/docx_word_document_codec.h"
#include "features/word/presentation/native_word_file_gateway.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/workspace_controller.h"
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QStackedWidget>
#include <QImage>
#include <QTimer>

namespace morvane {
namespace {

const QString kSettingsNotSavedBookClosed
    = QStringLiteral("Настройки не сохранены: проект уже закрыт.");
const QString kNoAgentSettings = QStringLiteral("Настройки агента недоступны.");
// A notice given at the start, which the author may not be looking at yet.
constexpr int kStartNoticeMs = 10000;

// How long the program is left alone after a book's close before its memory goes back: longer
// than the moment an author takes to pick the next book, short enough to pass unnoticed.
constexpr std::chrono::milliseconds kQuietBeforeGivingBack { 2000 };

// How long a window ready to be shown waits for its first screen to be whole: far longer than the
// few turns that takes, short enough that a screen that never says so still comes up.
constexpr std::chrono::milliseconds kWholeScreenPatience { 1500 };

} // namespace

MorvaneApp::MorvaneApp(QMainWindow &window, MorvaneAppInputs inputs, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_inputs(std::move(inputs))
    , m_commands(std::make_unique<AppCommands>())
    , m_titleController(std::make_unique<MorvaneWindowTitleController>())
    , m_windowActions(std::make_unique<WindowManagerActions>())
    , m_openProgress(std::make_unique<ProjectOpenProgress>())
{
    m_workspaceController = std::make_unique<WorkspaceController>();
    m_memoryGiveBack = std::make_unique<IdleMemoryGiveBack>(
        [this] { return m_openWorkingFolder.isEmpty() && !m_openProgress->isRunning(); },
        kQuietBeforeGivingBack);
    m_recentProjects = std::make_unique<RecentProjectsController>(m_inputs.recentProjects);
    try {
        m_recentProjects->load();
        if (!m_recentProjects->projects().isEmpty())
            setMorvaneLastProjectFolder(m_recentProjects->projects().constFirst().filePath());
    } catch (...) {
        qCWarning(lcProject).noquote() << QStringLiteral("Не удалось прочитать недавние проекты: ")
                + errorText(std::current_exception());
    }

    if (m_inputs.opener && m_inputs.creator) {
        m_launcher = std::make_unique<ProjectLauncherViewModel>(
            *m_inputs.opener, *m_inputs.creator, *m_openProgress);
    }

    m_wordService
        = std::make_unique<WordImportExportService>(std::make_unique<DocxWordDocumentCodec>(),
            std::make_unique<NativeWordFileGateway>(&window));
    m_pdfService = std::make_unique<PdfExportService>(
        std::make_shared<MorvanePdfDocumentCodec>(), std::make_shared<SystemPdfOutputGateway>());

    // Started with a book (its file opened behind the splash), the window's first frame shows it
    // being opened: the screen under the curtain is not the book until it is revealed.
    if (m_inputs.initialLocation == kWorkspaceRoute && m_inputs.initialSession
        && m_inputs.repository)
        m_openProgress->begin(ProjectOpenIntent::open);
    m_stack = new QStackedWidget;
    m_curtain = new ProjectOpenCurtain(m_openProgress.get(), m_stack);
    installMainWindowChrome(window, *m_titleController, *m_windowActions).setChild(m_curtain);
    // The menu bar takes a turn of its own, after the one that builds the first screen. A timer,
    // not a posted call, so that the input and the timers already due come between.
    const auto dressNext
        = [this] { QTimer::singleShot(1, Qt::PreciseTimer, this, [this] { dressWindow(); }); };

    // One store of the agent settings for the whole run: the sheet, the workspace and the
    // agent all read and follow the same one.
    if (m_inputs.agentSettings) {
        try {
            m_agentSettings = m_inputs.agentSettings();
        } catch (...) {
            m_agentSettingsError = errorText(std::current_exception());
            qCWarning(lcProject).noquote() << afterColon(
                QStringLiteral("Не удалось открыть настройки агента"), m_agentSettingsError);
        }
    }
    tellOfUnconfirmedAgentKey();
    m_commands->bindAgentSettings(this, [this] { return openAgentSettings(); });
    m_commands->bindAbout(this, [this] { return showAbout(false); });
    // There are no updater windows on this platform: the about sheet shows the check instead.
    m_commands->bindCheckForUpdates(this, [this] { return showAbout(true); });

    m_router = std::make_unique<AppRouter>(m_stack);
    m_router->addRoute(
        kLauncherRoute, [this](const AppRouteState &state) { return buildLauncher(state); });
    m_router->addRoute(
        kWorkspaceRoute, [this](const AppRouteState &state) { return buildWorkspace(state); });
    connect(m_router.get(), &AppRouter::routeChanged, this, &MorvaneApp::onRouteChanged);
    if (m_inputs.firstScreenInNextTurn) {
        QTimer::singleShot(1, Qt::PreciseTimer, this, [this, dressNext] {
            m_router->go(m_inputs.initialLocation);
            dressNext();
        });
    } else {
        m_router->go(m_inputs.initialLocation);
        dressNext();
    }
    window.installEventFilter(this);
}

MorvaneApp::~MorvaneApp()
{
    disconnect(m_router.get(), nullptr, this, nullptr);
    // The screen goes first (it unbinds its commands), then the window's dressing, which holds
    // on to the registry and the title controller.
    m_router.reset();
    delete m_window.centralWidget();
    if (m_dressing != Dressing::bare)
        m_window.menuBar()->clear();
    if (m_agentSettings)
        m_agentSettings->close();
    closeBookLeftOpen();
}

void MorvaneApp::closeBookLeftOpen()
{
    // A save still on its way reaches the project file before the folder goes.
    if (!m_openWorkingFolder.isEmpty())
        closeWorkingFolderAtQuit(std::exchange(m_openWorkingFolder, QString()));
}

void MorvaneApp::quitAfterLastSave()
{
    // The program ends itself once the folder is closed, not as its last window goes.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    m_closeSaved = true;
    const qint64 saved = m_sinceQuitAsked.isValid() ? m_sinceQuitAsked.elapsed() : 0;
    deliveredTo(this, closeBetweenFrames(m_window)).andThen([this, saved](bool closed) {
        if (!closed) {
            m_closeSaved = false;
            QGuiApplication::setQuitOnLastWindowClosed(true);
            return;
        }
        qCInfo(lcApp).noquote() << QStringLiteral("Выход: книга сохранена через %1 мс, окно "
                                                  "закрыто через %2 мс")
                                       .arg(saved)
                                       .arg(m_sinceQuitAsked.isValid() ? m_sinceQuitAsked.elapsed()
                                                                       : 0);
        leaveClosedWindow();
    });
}

void MorvaneApp::leaveClosedWindow()
{
    const QString folder = std::exchange(m_openWorkingFolder, QString());
    if (folder.isEmpty()) {
        QCoreApplication::quit();
        return;
    }
    // Packing a long history takes seconds that a quitting program does not wait for; the file
    // holds it loose meanwhile, which loses nothing.
    history::GatheringTurn::stop(folder);
    deliveredTo(this, closeWorkingFolder(folder, this)).andFinally([this, folder] {
        // A folder kept for its unsaved text holds the file no longer: the program that held it
        // ends.
        ProjectFileLocks::release(folder);
        qCInfo(lcApp).noquote() << QStringLiteral("Выход: рабочая папка закрыта через %1 мс")
                                       .arg(m_sinceQuitAsked.elapsed());
        QCoreApplication::quit();
    });
}

bool MorvaneApp::firstScreenIsWhole() const
{
    const QWidget *page = m_router->currentPage();
    const auto *screen = qobject_cast<const WorkspaceScreen *>(page);
    return page && (!screen || screen->isLaidOut());
}

void MorvaneApp::showWindow(std::function<void()> shown)
{
    m_showWhenDressed = shown ? std::move(shown) : [] {};
    if (m_dressing == Dressing::dressed)
        dressWindow();
}

void MorvaneApp::dressWindow()
{
    const auto nextTurn = [this] {
        QTimer::singleShot(1, Qt::PreciseTimer, this, [this] { dressWindow(); });
    };
    switch (m_dressing) {
    case Dressing::bare:
        installMainWindowMenus(m_window, *m_commands);
        m_dressing = Dressing::menus;
        // The bars are drawn in a turn of their own: with the menus made, in one turn, they held
        // the window for two frames on a busy machine.
        nextTurn();
        return;
    case Dressing::menus:
        // Its titles measured now, with their typeface loaded, rather than in the first frame;
        // shaping them the first time is as long as making the menus.
        m_window.menuBar()->sizeHint();
        m_dressing = Dressing::measured;
        nextTurn();
        return;
    case Dressing::measured: {
        // The window laid out, its screens given their size, in a turn of its own: drawing one
        // pixel off screen lays the whole window out first. The corner is the screen's plain
        // background.
        QImage pixel(
            QSize(1, 1) * m_window.devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        pixel.setDevicePixelRatio(m_window.devicePixelRatioF());
        m_window.render(&pixel, QPoint(),
            QRegion(std::max(0, m_window.width() - 1), std::max(0, m_window.height() - 1), 1, 1));
        m_dressing = Dressing::laidOut;
        nextTurn();
        return;
    }
    case Dressing::laidOut: {
        // The bars drawn once, off screen: their typefaces, icons and layouts are made in this
        // turn, not in the one that shows the window, which has its whole surface to draw and
        // hand to the display.
        const QRect bars(0, 0, m_window.width(),
            m_window.menuBar()->sizeHint().height() + kWindowTitleBarHeight);
        QImage scratch(bars.size() * m_window.devicePixelRatioF(),
            QImage::Format_ARGB32_Premultiplied);
        scratch.setDevicePixelRatio(m_window.devicePixelRatioF());
        m_window.render(&scratch, QPoint(), QRegion(bars));
        m_dressing = Dressing::dressed;
        // The first frame of the window, every pixel of it new, takes a turn of its own too.
        if (m_showWhenDressed)
            nextTurn();
        return;
    }
    case Dressing::dressed:
        break;
    }
    if (!m_showWhenDressed)
        return;
    // The screen's parts made after this turn would each be laid out and drawn in a window on
    // screen, at a moment the display is still taking the window's first frame: the window waits
    // for its screen to be whole (the book's structure placed behind the curtain). A screen that
    // never says so is shown after a while anyway, as it stands.
    if (!firstScreenIsWhole() && !m_screenWaitOver) {
        if (!m_screenPatience) {
            m_screenPatience = new QTimer(this);
            m_screenPatience->setSingleShot(true);
            connect(m_screenPatience, &QTimer::timeout, this, [this] {
                qCInfo(lcApp).noquote()
                    << QStringLiteral("Окно показано до того, как экран собран");
                m_screenWaitOver = true;
                dressWindow();
            });
            m_screenPatience->start(kWholeScreenPatience);
        }
        return;
    }
    if (m_screenPatience)
        m_screenPatience->stop();
    if (const auto shown = std::exchange(m_showWhenDressed, nullptr)) {
        m_window.show();
        // Each widget shown asks to be drawn by a posted event. Taken now, before the window's
        // first frame, they are drawn with it; taken after it, they had the whole window drawn a
        // second time at once, and that frame waited for the display to take the first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
        m_window.activateWindow();
        shown();
        emit windowShown();
    }
}

bool MorvaneApp::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &m_window || event->type() != QEvent::Close)
        return QObject::eventFilter(watched, event);
    auto *screen = qobject_cast<WorkspaceScreen *>(m_router->currentPage());
    if (!screen || screen->isSampleMode() || m_closeSaved)
        return QObject::eventFilter(watched, event);
    event->ignore();
    if (m_closeSaving)
        return true;
    m_closeSaving = true;
    m_sinceQuitAsked.start();
    qCInfo(lcApp).noquote() << QStringLiteral("Выход: сохраняется книга");
    // The window goes only as the program quits: the long work nobody will see stops now, so that
    // the last save has the processors and the program ends within moments whatever was running.
    askWorkersToStop();
    // Every close tries the save again: the author may have made room on the disk since.
    QPointer<WorkspaceScreen> guarded(screen);
    deliveredTo(this, screen->saveBeforeClosing()).andThen([this, guarded](bool saved) {
        // The program quits by itself, not through Qt's quit on the last window, which a close
        // made from here does not always bring: the process would stay in its event loop with no
        // window, holding the book's lock.
        const auto closeNow = [this] { quitAfterLastSave(); };
        if (saved) {
            m_closeSaving = false;
            closeNow();
            return;
        }
        // The first failure is told by the screen, and the author stays with the book.
        if (!std::exchange(m_closeSaveFailed, true) || !guarded) {
            m_closeSaving = false;
            letWorkersGoOn();
            return;
        }
        const QString reason
            = guarded->state().bookSession() && guarded->state().bookSession()->lastError()
            ? *guarded->state().bookSession()->lastError()
            : QString();
        deliveredTo(this, confirmQuitWithoutSaving(&m_window, reason, m_openWorkingFolder))
            .andThen([this, closeNow](bool quit) {
                m_closeSaving = false;
                if (quit)
                    closeNow();
                else
                    letWorkersGoOn();
            });
    });
    return true;
}

QWidget *MorvaneApp::buildLauncher(const AppRouteState &state)
{
    ProjectLauncherScreen::Inputs inputs;
    inputs.viewModel = m_launcher.get();
    inputs.recentProjects = m_recentProjects.get();
    inputs.commands = m_commands.get();
    // "/?action=create" and "/?action=open" start their flow once, on arrival.
    const QString action = state.query.queryItemValue(QStringLiteral("action"));
    if (action == QLatin1String("create"))
        inputs.initialAction = ProjectLauncherAction::createProject;
    else if (action == QLatin1String("open"))
        inputs.initialAction = ProjectLauncherAction::openProject;
    inputs.initialNotice = std::exchange(m_inputs.initialNotice, std::nullopt);
    if (m_inputs.opener) {
        inputs.openRecent
            = [this](const RecentProject &recent) { return openRecentProject(recent); };
    }
    inputs.goToWorkspace = [this](const ProjectSession &session) { enterWorkspace(session); };
    inputs.revealInFolder = [](const QString &filePath) {
        if (!openContainingFolder(filePath))
            throw MorvaneException(QStringLiteral("Не удалось открыть папку с проектом."));
    };
    return new ProjectLauncherScreen(std::move(inputs));
}

QFuture<std::optional<ProjectSession>> MorvaneApp::openRecentProject(const RecentProject &recent)
{
    QPointer<ProjectOpenProgress> progress(m_openProgress.get());
    progress->begin(ProjectOpenIntent::open);
    QFuture<std::optional<ProjectSession>> opening;
    try {
        opening = m_inputs.opener->openRecentProject(recent);
    } catch (...) {
        opening = QtFuture::makeExceptionalFuture<std::optional<ProjectSession>>(
            std::current_exception());
    }
    return deliveredTo(this, opening)
        .andThen([progress](QFuture<std::optional<ProjectSession>> done) {
            std::optional<ProjectSession> session;
            try {
                done.waitForFinished();
                if (done.resultCount() > 0)
                    session = done.result();
            } catch (...) {
                if (progress)
                    progress->finish();
                throw;
            }
            if (!session && progress)
                progress->finish();
            return session;
        });
}

void MorvaneApp::enterWorkspace(const std::optional<ProjectSession> &session)
{
    if (!session)
        return;
    m_router->go(kWorkspaceRoute, *session);
    // A chapter from a book written elsewhere whose id is no file name stayed closed.
    try {
        const QString notice = ProjectWorkspace(session->workspacePath()).unusableChaptersNotice();
        if (!notice.isEmpty())
            showMorvaneToast(m_window.centralWidget(), notice);
    } catch (const std::exception &) {
        // An order that cannot be read has already failed the opening, or will fail the outline.
    }
}

QWidget *MorvaneApp::buildWorkspace(const AppRouteState &state)
{
    std::optional<ProjectSession> session = m_inputs.initialSession;
    if (const auto *given = std::any_cast<ProjectSession>(&state.extra))
        session = *given;
    // Leaving the book for the launcher, possibly with a launcher action to start there.
    const auto closeTo = [this](const QString &location) {
        return [this, location] {
            forgetCurrentProject();
            if (m_openWorkingFolder.isEmpty()) {
                m_router->go(location);
                return QtFuture::makeReadyFuture();
            }
            const QPointer<QWidget> book = m_router->currentPage();
            auto closed
                = deliveredTo(
                    this, closeWorkingFolder(std::exchange(m_openWorkingFolder, QString()), this))
                      .ifFailed([this](const MorvaneException &kept) {
                          showMorvaneToast(m_window.centralWidget(), kept.message());
                      });
            m_router->go(location);
            // The book's memory is all free once its folder is closed (the last save and the
            // history's packing ended) and its screen is gone.
            closed.andFinally([this, book] {
                if (!book)
                    m_memoryGiveBack->bookClosed();
                else
                    connect(book, &QObject::destroyed, m_memoryGiveBack.get(),
                        &IdleMemoryGiveBack::bookClosed, Qt::SingleShotConnection);
            });
            return QtFuture::makeReadyFuture();
        };
    };
    if (session && m_inputs.repository)
        m_openWorkingFolder = session->workspacePath();
    else
        session.reset();
    WorkspaceScreenInputs inputs;
    inputs.session = session;
    inputs.repository = m_inputs.repository;
    inputs.progress = m_openProgress.get();
    inputs.word = m_wordService.get();
    inputs.pdf = m_pdfService.get();
    inputs.leave = [closeTo](const QString &location) { closeTo(location)(); };
    inputs.workspace = m_workspaceController.get();
    inputs.windowShown = [this] {
        return m_showWhenDressed && !m_window.isVisible()
            ? QtFuture::connect(this, &MorvaneApp::windowShown)
            : QtFuture::makeReadyFuture();
    };
    AppCommands *commands = m_commands.get();
    MorvaneBookSectionsInputs sections;
    sections.agentSettings = m_agentSettings.get();
    sections.openAgentSettings = [commands] { return commands->openAgentSettings(); };
    inputs.sections = morvaneBookSections(std::move(sections));
    auto *page = new WorkspaceScreen(std::move(inputs));
    // A window waiting to be shown is shown once this screen is whole.
    connect(page, &WorkspaceScreen::laidOut, this, [this, page] {
        if (m_dressing == Dressing::dressed && m_showWhenDressed
            && m_router->currentPage() == page)
            dressWindow();
    });
    if (session) {
        // The book goes first on the shelf and becomes the one reopened at the next start once it
        // is on screen: nothing the author waits for shares the processors with those writes.
        connect(
            &page->state(), &WorkspaceScreenState::revealed, this,
            [this, page, shown = *session] {
                nextFrameDrawn(page).andThen([this, shown] { rememberProject(shown); });
            },
            Qt::SingleShotConnection);
    }
    MorvaneWindowTitleController *title = m_titleController.get();
    // The title bar follows the book's state, which works the title and the save state out.
    WorkspaceScreenState *book = &page->state();
    connect(book, &WorkspaceScreenState::titleChanged, title,
        [title](const QString &book, const std::optional<QString> &chapter,
            const std::optional<QString> &pageTitle) {
            title->showProject(book, chapter, pageTitle);
        });
    connect(book, &WorkspaceScreenState::saveStateChanged, title,
        [title](SaveStatus status, const std::optional<UtcTime> &savedAt) {
            title->updateSaveIndicator(
                status, savedAt ? std::optional(savedAt->toDateTime()) : std::nullopt);
        });
    // A page taken off screen lives on until the event loop deletes it; what it reports meanwhile
    // (a chapter it was still opening, its last save) must not speak for the screen after it.
    connect(m_router.get(), &AppRouter::routeChanged, page, [this, page, book, title] {
        if (m_router->currentPage() == page)
            return;
        disconnect(book, &WorkspaceScreenState::titleChanged, title, nullptr);
        disconnect(book, &WorkspaceScreenState::saveStateChanged, title, nullptr);
    });
    QPointer<WorkspaceScreen> screen(page);
    const auto leaveFor = [screen](const QString &location) -> AppCommandHandler {
        return [screen, location] {
            return screen ? screen->closeProject(location) : QtFuture::makeReadyFuture();
        };
    };
    AppScreenHandlers handlers;
    handlers.closeProject = leaveFor(kLauncherRoute);
    if (session) {
        handlers.saveProject
            = [screen] { return screen ? screen->saveProject() : QtFuture::makeReadyFuture(); };
        const auto run
            = [screen](QFuture<void> (WorkspaceScreen::*command)()) -> AppCommandHandler {
            return [screen, command] {
                return screen ? (screen.data()->*command)() : QtFuture::makeReadyFuture();
            };
        };
        handlers.exportWord = run(&WorkspaceScreen::exportWord);
        handlers.importWord = [this, screen] {
            if (!screen)
                return QtFuture::makeReadyFuture();
            const QFuture<void> importing = screen->importWord();
            deliveredTo(this, importing).andFinally([this] { m_memoryGiveBack->workEnded(); });
            return importing;
        };
        handlers.exportPdf = run(&WorkspaceScreen::exportPdf);
        handlers.printBook = run(&WorkspaceScreen::printBook);
        auto current = std::make_shared<ProjectSession>(*session);
        handlers.openProjectSettings
            = [this, page, current] { return editProjectSettings(page, current); };
        title->bindHistoryActions(
            page,
            [screen] {
                if (screen)
                    screen->openHistory();
            },
            [screen] {
                if (screen)
                    screen->saveVersion();
            });
        connect(
            page, &QObject::destroyed, title, [title, page] { title->unbindHistoryActions(page); });
    }
    bindScreen(page, leaveFor(QStringLiteral("/?action=create")),
        leaveFor(QStringLiteral("/?action=open")), handlers);
    return page;
}

void MorvaneApp::bindScreen(
    QWidget *page, AppCommandHandler create, AppCommandHandler open, AppScreenHandlers handlers)
{
    m_commands->bind(page, std::move(create), std::move(open), std::move(handlers));
    AppCommands *commands = m_commands.get();
    connect(page, &QObject::destroyed, commands, [commands, page] { commands->unbind(page); });
}

QFuture<void> MorvaneApp::editProjectSettings(
    QWidget *page, std::shared_ptr<ProjectSession> current)
{
    ProjectSettingsInputs inputs { current->title(), current->author(), current->pageSetup(),
        current->documentAppearance(), current->coverThumbnail() };
    // The answers come back to the application, not to the page: the book may be closed while
    // the sheet is open or the save is on its way, and the author must hear how it ended.
    QPointer<QWidget> screen(page);
    return deliveredTo(this, showProjectSettings(page, inputs))
        .andThen([this, screen, current](std::optional<ProjectSettings> settings) {
            if (!settings)
                return;
            if (!screen) {
                showMorvaneToast(&m_window, kSettingsNotSavedBookClosed);
                return;
            }
            deliveredTo(this,
                m_inputs.repository->saveSettings(*current, settings->title, settings->author,
                    settings->pageSetup, settings->appearance, settings->coverChange))
                .andThen([this, screen, current, settings](QFuture<void> saved) {
                    try {
                        saved.waitForFinished();
                    } catch (...) {
                        showMorvaneToast(screen ? screen.data() : &m_window,
                            errorText(std::current_exception()));
                        return;
                    }
                    ProjectSession next = current->withTitle(settings->title)
                                              .withAuthor(settings->author)
                                              .withPageSetup(settings->pageSetup)
                                              .withDocumentAppearance(settings->appearance);
                    const ProjectCoverChange &cover = settings->coverChange;
                    if (cover.kind() == ProjectCoverChangeKind::remove) {
                        next = next.withoutCover();
                    } else if (cover.kind() == ProjectCoverChangeKind::replace) {
                        next = next.withCover(ProjectCover(QString::fromUtf16(kCoverPath),
                                                  QString::fromUtf16(kCoverThumbnailPath)),
                            cover.thumbnailPng());
                    }
                    *current = next;
                    if (!screen) {
                        // Saved into the file after the book was closed: the shelf shows the
                        // new title and cover, and the closed book stays closed.
                        rememberOnShelf(next);
                        return;
                    }
                    if (auto *workspace = qobject_cast<WorkspaceScreen *>(screen.data()))
                        workspace->applyProjectSettings(next);
                    m_titleController->showProject(next.title(), std::nullopt, std::nullopt);
                    rememberProject(next);
                });
        });
}

QFuture<void> MorvaneApp::showAbout(bool checkAtOnce)
{
    QPointer<AppUpdater> updater(m_inputs.updater);
    return showAboutMorvaneSheet(
        &m_window,
        [this, updater]() -> QFuture<AppUpdateStatus> {
            if (!updater)
                return QtFuture::makeReadyFuture(AppUpdateStatus::unavailable);
            return deliveredTo(this, updater->checkQuietly())
                .andThen([](UpdateCheckOutcome outcome) { return appUpdateStatusFor(outcome); });
        },
        checkAtOnce);
}

QFuture<void> MorvaneApp::openAgentSettings()
{
    if (!m_agentSettings) {
        showMorvaneToast(&m_window,
            m_agentSettingsError.isEmpty()
                ? kNoAgentSettings
                : kNoAgentSettings + QLatin1Char(' ') + m_agentSettingsError);
        return QtFuture::makeReadyFuture();
    }
    return deliveredTo(this, showAgentSettings(&m_window, *m_agentSettings))
        .andThen([this](QFuture<void> done) {
            try {
                done.waitForFinished();
            } catch (...) {
                showMorvaneToast(&m_window, errorText(std::current_exception()));
            }
        });
}

QFuture<void> MorvaneApp::tellOfUnconfirmedAgentKey()
{
    if (!m_agentSettings)
        co_return;
    const std::optional<UnconfirmedAgentKey> key
        = co_await awaitOn(this, m_agentSettings->unconfirmedKeyOfLastRun());
    if (!key || !m_agentSettings)
        co_return;
    showMorvaneToast(&m_window, unconfirmedAgentKeyNotice(*key), kStartNoticeMs);
    m_agentSettings->unconfirmedKeyTold();
}

void MorvaneApp::logIfFailed(const std::function<QFuture<void>()> &write, const QString &what)
{
    QFuture<void> written;
    try {
        written = write();
    } catch (...) {
        written = QtFuture::makeExceptionalFuture(std::current_exception());
    }
    deliveredTo(this, written).andThen([what](QFuture<void> done) {
        try {
            done.waitForFinished(); // finished: only rethrows
        } catch (...) {
            qCWarning(lcProject).noquote() << what + errorText(std::current_exception());
        }
    });
}

void MorvaneApp::rememberOnShelf(const ProjectSession &session)
{
    setMorvaneLastProjectFolder(session.filePath());
    logIfFailed([this, &session] { return m_recentProjects->remember(session); },
        QStringLiteral("Не удалось сохранить недавние проекты: "));
}

void MorvaneApp::rememberProject(const ProjectSession &session)
{
    rememberOnShelf(session);
    logIfFailed([this, &session] { return m_inputs.currentProjectStore->save(session.filePath()); },
        QStringLiteral("Не удалось запомнить текущий проект: "));
}

void MorvaneApp::forgetCurrentProject()
{
    logIfFailed([this] { return m_inputs.currentProjectStore->clear(); },
        QStringLiteral("Не удалось забыть текущий проект: "));
}

void MorvaneApp::onRouteChanged()
{
    qCInfo(lcApp).noquote() << QStringLiteral("Экран: ") + m_router->current().location;
    const bool launcher = m_router->currentPath() == kLauncherRoute;
    if (launcher)
        m_titleController->showLauncher();
    // The launcher's click on a book brings the curtain down in its own turn.
    m_curtain->keepReadyToComeDown(launcher);
}

} // namespace morvane
