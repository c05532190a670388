/*
 * Builds the launcher window's content, a sidebar beside a stack of two panes, and runs the steps
 * that lead from it to an open project. Creating goes from sheet to view model, opening goes
 * through the view model or the openRecent callback, and both end in goToWorkspace, which hands
 * over the session or shows the error. The shelf of recent books is rebuilt from the controller
 * whenever it signals a change. Sheets, menus and saves answer through futures, so those methods
 * return before the outcome is known. The constructor must build the sidebar and panes before it
 * fills the shelf, picks a section or applies the compact sizes, because those steps use the
 * widgets without null checks.
 */
#include "app/project_launcher_screen.h"

#include "app/app_commands.h"
#include "app/launcher_book_card.h"
#include "app/new_project_sheet.h"
#include "core/base/delivered_to.h"
#include "core/ui/flow_layout.h"
#include "core/ui/morvane_context_menu.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_logo.h"
#include "core/ui/morvane_shadow.h"
#include "core/ui/morvane_sheet.h"
#include "core/ui/morvane_theme.h"
#include "core/ui/morvane_toast.h"
#include "features/project/application/project_launcher_view_model.h"
#include "features/project/application/recent_projects_controller.h"
#include "features/project/domain/error_text.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace morvane {

namespace {

// Shared by the surface's stylesheet and the shadow painted behind it, so that both follow the
// same corners.
constexpr int kSurfaceRadius = 18;

// Why the create and open buttons are greyed: start-up could not prepare the project files.
const QString kFlowsUnavailable = QStringLiteral(
    "Создание и открытие проектов недоступны: программа не смогла подготовить их при запуске. "
    "Перезапустите Морвейн.");

QLabel *eyebrow(const QString &text, QWidget *parent)
{
    QFont font = theme::interfaceFont(10, QFont::ExtraBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    return theme::styledLabel(text, font, theme::kHint, theme::LabelWrap::none, parent);
}

QLabel *paneTitle(const QString &text, QWidget *parent)
{
    QFont font = theme::interfaceFont(36, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -1.1);
    auto *result = theme::styledLabel(text, font, theme::kInk, theme::LabelWrap::none, parent);
    // Both panes' titles carry this same object name on purpose: applyCompactness finds them by it
    // to change their size, so a title named otherwise would stay at 36 px.
    result->setObjectName(QStringLiteral("launcher-pane-title"));
    return result;
}

QLabel *paneDescription(const QString &text, QWidget *parent)
{
    auto *result = theme::styledLabel(text, theme::interfaceFont(13.5), theme::kSecondaryText, theme::LabelWrap::words, parent);
    result->setMaximumWidth(520);
    return result;
}

// The key becomes the object name. An empty accessible name falls back to the visible text, as for
// the button that clears the list, while "Создать" passes a fuller one of its own.
QPushButton *button(const QString &text, const QString &key, const QString &accessibleName,
                    theme::ButtonLook look, int height, QWidget *parent)
{
    auto *result = new QPushButton(text, parent);
    result->setObjectName(key);
    result->setAccessibleName(accessibleName.isEmpty() ? text : accessibleName);
    theme::applyButtonLook(*result, look, height);
    result->setCursor(Qt::PointingHandCursor);
    return result;
}

// Gives the full stylesheet for one state of a sidebar destination, so switching sections means
// setting it again on both buttons. The current one gets weight 600, ink text and a filled
// background; the other gets 500, secondary text and a transparent one.
QString destinationStyle(bool current)
{
    return QStringLiteral("QPushButton { text-align: left; padding: 8px 12px; border: none;"
                          " border-radius: 8px; font-size: 13.5px; font-weight: %1; color: %2;"
                          " background: %3; } QPushButton:hover { background: %4; }")
        .arg(current ? QStringLiteral("600") : QStringLiteral("500"),
             (current ? theme::kInk : theme::kSecondaryText).name(),
             current ? theme::kMutedNeutral.name() : QStringLiteral("transparent"),
             theme::kHoverFill.name());
}

// Swallows every pointer event while a flow runs, so nothing under it can start another.
class InputBlocker : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // Accepting matters: an ignored mouse event would travel on to the parent widget, which here
    // is the launcher screen itself.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }
    void wheelEvent(QWheelEvent *event) override { event->accept(); }
};

} // namespace

// Only a count of exactly 1 takes the singular sentence. Other counts stand in brackets, as in
// "Записи (3)", so the noun needs no Russian plural form to match the number. clearRecents never
// asks for 0, since it returns early on an empty shelf.
QString clearRecentsDescription(int count)
{
    if (count == 1)
        return QStringLiteral("Одна запись исчезнет с полки недавних.");
    return QStringLiteral("Записи (") + QString::number(count)
        + QStringLiteral(") исчезнут с полки недавних.");
}

// The inputs are moved into m_inputs, so the body and the build methods read m_inputs and not the
// emptied parameter. The view model, controller and commands are kept as plain pointers and each
// may be null, which is why they are tested before use.
ProjectLauncherScreen::ProjectLauncherScreen(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("project-launcher"));
    // Fills the screen with the window colour before paintEvent runs, so the surface's shadow
    // lands on top of that fill.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, theme::kWindowBackground);
    setPalette(background);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    m_surface = new QFrame(this);
    m_surface->setObjectName(QStringLiteral("project-launcher-surface"));
    m_surface->setStyleSheet(
        QStringLiteral("#project-launcher-surface { background: %1; border: 1px solid %2;"
                       " border-radius: %3px; }")
            .arg(theme::kPaper.name(), theme::kBorder.name())
            .arg(kSurfaceRadius));
    // The surface is the only widget in the outer layout. The margins around it leave the strip
    // where paintEvent draws the shadow, and applyCompactness later sets them to 10 or 16.
    outer->addWidget(m_surface);

    auto *row = new QHBoxLayout(m_surface);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    m_sidebar = buildSidebar();
    row->addWidget(m_sidebar);
    // The panes are created without a parent; the stack becomes their owner when they are added to
    // it.
    m_panes = new QStackedWidget(m_surface);
    m_recentPane = buildRecentPane();
    m_templatesPane = buildTemplatesPane();
    m_panes->addWidget(m_recentPane);
    m_panes->addWidget(m_templatesPane);
    row->addWidget(m_panes, 1);

    // A direct child of the screen and in no layout, so its geometry is set by hand in updateBusy
    // and resizeEvent. It starts hidden and is shown only while the view model reports itself
    // busy.
    m_busyLayer = new InputBlocker(this);
    m_busyLayer->setObjectName(QStringLiteral("creating-project-overlay"));
    m_busyLayer->hide();
    if (m_inputs.viewModel) {
        connect(m_inputs.viewModel, &ProjectLauncherViewModel::changed, this,
                &ProjectLauncherScreen::updateBusy);
    }

    // Connected before the landing watch below. Qt calls slots in the order they were connected,
    // so when the list arrives the shelf is already filled by the time applyLandingRule turns to
    // it.
    if (m_inputs.recentProjects) {
        connect(m_inputs.recentProjects, &RecentProjectsController::changed, this,
                &ProjectLauncherScreen::rebuildShelf);
    }
    rebuildShelf();
    // If the recents are already loaded, this settles the section now and no watch is needed. If
    // not, the connection below tries again at each change until the rule settles or the user
    // picks a section.
    applyLandingRule();
    if (!m_sectionSettled && m_inputs.recentProjects) {
        m_landingWatch = connect(m_inputs.recentProjects, &RecentProjectsController::changed,
                                 this, &ProjectLauncherScreen::applyLandingRule);
    }
    // Needed even when the landing rule has chosen nothing: it puts the stack on the default
    // templates pane and gives both destination buttons their first stylesheet.
    showSection(m_section);
    applyCompactness();

    // The menu follows the screen at once; the arrival action waits for the screen to be shown,
    // so that its sheet or dialog opens over it.
    bindCommands();
    // With the screen as context object, the call is dropped if the screen is destroyed before the
    // event loop gets to it.
    QTimer::singleShot(0, this, [this] {
        // Nobody asked for what it tells (the book of the last run did not open): it stays
        // long enough to be read as the window comes up.
        if (const auto notice = std::exchange(m_inputs.initialNotice, std::nullopt);
            notice && !notice->isEmpty())
            showMorvaneToast(this, *notice, 3 * kToastDurationMs);
        switch (m_inputs.initialAction) {
        case ProjectLauncherAction::createProject:
            openCreateDialog();
            break;
        case ProjectLauncherAction::openProject:
            openExistingProject();
            break;
        case ProjectLauncherAction::none:
            break;
        }
    });
}

// The bound handlers capture this screen, so they are unbound before it goes. Disconnecting the
// landing watch does nothing when it was never made or is already cut.
ProjectLauncherScreen::~ProjectLauncherScreen()
{
    if (m_inputs.commands)
        m_inputs.commands->unbind(this);
    disconnect(m_landingWatch);
}

// Without a view model both handlers are bound empty, so the commands are offered no action, in
// step with the disabled buttons on the screen.
void ProjectLauncherScreen::bindCommands()
{
    if (!m_inputs.commands)
        return;
    // Turns a member function into a command handler. The handler returns a finished future as
    // soon as the action returns, so the command does not wait for the sheet, the file dialog or
    // the project to be done.
    const auto handler = [this](void (ProjectLauncherScreen::*action)()) -> AppCommandHandler {
        if (!m_inputs.viewModel)
            return {};
        return [this, action] {
            (this->*action)();
            return QtFuture::makeReadyFuture();
        };
    };
    m_inputs.commands->bind(this, handler(&ProjectLauncherScreen::openCreateDialog),
                            handler(&ProjectLauncherScreen::openExistingProject));
}

// Also sets m_recentDestination and m_templatesDestination, which showSection restyles, so it must
// run before the first showSection. The stretch after the two destinations pushes the note and the
// import and open buttons to the bottom.
QWidget *ProjectLauncherScreen::buildSidebar()
{
    auto *sidebar = new QWidget(m_surface);
    sidebar->setObjectName(QStringLiteral("launcher-sidebar"));
    // Asks Qt to paint the stylesheet's background and border on this plain QWidget. The left
    // corners are rounded by 17, one less than the surface's 18, because the sidebar lies 1 px
    // inside it.
    sidebar->setAttribute(Qt::WA_StyledBackground);
    sidebar->setStyleSheet(
        QStringLiteral("#launcher-sidebar { background: %1; border-right: 1px solid %2;"
                       " border-top-left-radius: 17px; border-bottom-left-radius: 17px; }")
            .arg(theme::kPanelSurface.name(), theme::kBorder.name()));
    auto *column = new QVBoxLayout(sidebar);
    column->setSpacing(0);

    column->addWidget(new MorvaneLogo(26, false, false, sidebar), 0, Qt::AlignLeft);
    column->addSpacing(26);
    auto *create = button(QStringLiteral("Создать"),
                          QStringLiteral("sidebar-create-project-button"),
                          QStringLiteral("Создать пустой проект"), theme::ButtonLook::filled, 42,
                          sidebar);
    // The pixmap is drawn for the button's device pixel ratio, so the 14 px plus stays sharp on a
    // high-density display.
    create->setIcon(morvaneIconPixmap(icons::kPlus, Qt::white, 14, create->devicePixelRatioF()));
    create->setIconSize(QSize(14, 14));
    // Decided once, from whether a view model was given. The tooltip follows the same state: empty
    // while the button works, the reason when it is greyed.
    create->setEnabled(m_inputs.viewModel != nullptr);
    create->setToolTip(create->isEnabled() ? QString() : kFlowsUnavailable);
    connect(create, &QPushButton::clicked, this, &ProjectLauncherScreen::openCreateDialog);
    column->addWidget(create);
    column->addSpacing(28);
    column->addWidget(eyebrow(QStringLiteral("ПРОЕКТЫ"), sidebar));
    column->addSpacing(10);
    m_recentDestination = new QPushButton(QStringLiteral("Недавние"), sidebar);
    m_recentDestination->setObjectName(QStringLiteral("recent-projects-section"));
    m_templatesDestination = new QPushButton(QStringLiteral("Шаблоны"), sidebar);
    m_templatesDestination->setObjectName(QStringLiteral("templates-section"));
    for (auto *destination : {m_recentDestination, m_templatesDestination})
        destination->setCursor(Qt::PointingHandCursor);
    connect(m_recentDestination, &QPushButton::clicked, this,
            [this] { selectSection(LauncherSection::recent); });
    connect(m_templatesDestination, &QPushButton::clicked, this,
            [this] { selectSection(LauncherSection::templates); });
    column->addWidget(m_recentDestination);
    column->addSpacing(8);
    column->addWidget(m_templatesDestination);
    column->addStretch(1);

    auto *note = theme::styledLabel(QStringLiteral("Файл проекта можно перенести между desktop и web."),
                       theme::interfaceFont(10), theme::kHint, theme::LabelWrap::words, sidebar);
    column->addWidget(note);
    column->addSpacing(12);
    auto *import = button(QStringLiteral("Импорт"), QStringLiteral("import-word-button"),
                          QStringLiteral("Импортировать Word, скоро"),
                          theme::ButtonLook::outlined, 38, sidebar);
    import->setEnabled(false);
    import->setToolTip(QStringLiteral("Импорт из Word появится в одной из следующих версий."));
    column->addWidget(import);
    column->addSpacing(8);
    auto *open = button(QStringLiteral("Открыть"), QStringLiteral("open-project-button"),
                        QStringLiteral("Открыть проект"), theme::ButtonLook::outlined, 40,
                        sidebar);
    open->setEnabled(m_inputs.viewModel != nullptr);
    open->setToolTip(open->isEnabled() ? QString() : kFlowsUnavailable);
    connect(open, &QPushButton::clicked, this, &ProjectLauncherScreen::openExistingProject);
    column->addWidget(open);
    return sidebar;
}

// Puts the empty state and the scrolling grid in the same column, both with stretch 1.
// rebuildShelf shows one and hides the other, so whichever is visible takes the whole remaining
// height.
QWidget *ProjectLauncherScreen::buildRecentPane()
{
    auto *pane = new QWidget;
    pane->setObjectName(QStringLiteral("recent-projects-pane"));
    auto *column = new QVBoxLayout(pane);
    column->setSpacing(0);
    column->addWidget(eyebrow(QStringLiteral("НЕДАВНИЕ ПРОЕКТЫ"), pane));
    column->addSpacing(10);
    auto *titleRow = new QHBoxLayout;
    m_recentTitle = paneTitle(QStringLiteral("Продолжить работу"), pane);
    titleRow->addWidget(m_recentTitle);
    titleRow->addStretch(1);
    m_clearButton = button(QStringLiteral("Очистить список"),
                           QStringLiteral("clear-recent-projects-button"), {},
                           theme::ButtonLook::text, 0, pane);
    connect(m_clearButton, &QPushButton::clicked, this, &ProjectLauncherScreen::clearRecents);
    titleRow->addWidget(m_clearButton, 0, Qt::AlignVCenter);
    column->addLayout(titleRow);
    column->addSpacing(12);
    column->addWidget(paneDescription(
        QStringLiteral("Здесь будут проекты, которые вы открывали на этом устройстве."), pane));
    column->addSpacing(28);

    m_emptyState = new QWidget(pane);
    m_emptyState->setObjectName(QStringLiteral("recent-projects-empty"));
    auto *empty = new QVBoxLayout(m_emptyState);
    empty->setContentsMargins(0, 24, 0, 0);
    empty->setSpacing(8);
    empty->addWidget(theme::styledLabel(QStringLiteral("Недавних проектов пока нет"),
                           theme::interfaceFont(16, QFont::DemiBold), theme::kInk, theme::LabelWrap::none, m_emptyState));
    empty->addWidget(theme::styledLabel(QStringLiteral("Откройте файл .mrv — он останется в этом списке."),
                           theme::interfaceFont(13), theme::kSecondaryText, theme::LabelWrap::none, m_emptyState));
    auto *openButton = button(QStringLiteral("Открыть"),
                              QStringLiteral("recent-open-project-button"), {},
                              theme::ButtonLook::outlined, 36, m_emptyState);
    openButton->setEnabled(m_inputs.viewModel != nullptr);
    openButton->setToolTip(openButton->isEnabled() ? QString() : kFlowsUnavailable);
    connect(openButton, &QPushButton::clicked, this, &ProjectLauncherScreen::openExistingProject);
    empty->addSpacing(8);
    empty->addWidget(openButton, 0, Qt::AlignLeft);
    empty->addStretch(1);
    column->addWidget(m_emptyState, 1);

    auto *scroll = new QScrollArea(pane);
    scroll->setObjectName(QStringLiteral("recent-projects-scroll"));
    // The grid takes the width of the viewport, so the flow layout wraps its cards to it and the
    // horizontal scroll bar can stay off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid = new QWidget;
    m_grid->setObjectName(QStringLiteral("recent-projects-grid"));
    m_gridLayout = new FlowLayout(20, 20, m_grid);
    // The scroll area takes ownership of the grid and makes it a child of its viewport.
    // rebuildShelf relies on that nesting when it reaches the scroll area through two parents.
    scroll->setWidget(m_grid);
    column->addWidget(scroll, 1);
    pane->setStyleSheet(QStringLiteral("#recent-projects-pane, #recent-projects-grid,"
                                       " #recent-projects-scroll { background: %1; }")
                            .arg(theme::kPaper.name()));
    return pane;
}

// The blank book starts the same flow as the sidebar's create button and is enabled under the same
// condition. The novel card is disabled and its activation is not connected.
QWidget *ProjectLauncherScreen::buildTemplatesPane()
{
    auto *pane = new QWidget;
    pane->setObjectName(QStringLiteral("templates-pane"));
    auto *column = new QVBoxLayout(pane);
    column->setSpacing(0);
    column->addWidget(eyebrow(QStringLiteral("НОВЫЙ ПРОЕКТ"), pane));
    column->addSpacing(10);
    column->addWidget(paneTitle(QStringLiteral("Шаблоны"), pane));
    column->addSpacing(12);
    column->addWidget(paneDescription(
        QStringLiteral("Выберите основу для рукописи. Структура, текст и настройки останутся в "
                       "одном переносимом файле .mrv."),
        pane));
    column->addSpacing(28);

    auto *cards = new QHBoxLayout;
    cards->setSpacing(20);
    LauncherBookCard::Inputs blank;
    blank.key = QStringLiteral("blank-project-template");
    blank.title = QStringLiteral("Пустая книга");
    blank.subtitle = QStringLiteral("Чистая структура и первая глава");
    blank.lettering = {QStringLiteral("ПУСТАЯ"), QStringLiteral("КНИГА"),
                       QStringLiteral("МОРВЕЙН")};
    blank.action = QStringLiteral("Создать проект");
    blank.accessibleName = QStringLiteral("Создать новый проект");
    blank.enabled = m_inputs.viewModel != nullptr;
    auto *blankCard = new LauncherBookCard(blank, pane);
    connect(blankCard, &LauncherBookCard::activated, this,
            &ProjectLauncherScreen::openCreateDialog);
    cards->addWidget(blankCard);

    LauncherBookCard::Inputs novel;
    novel.key = QStringLiteral("novel-project-template");
    novel.title = QStringLiteral("Роман");
    novel.subtitle = QStringLiteral("Пример структуры большой рукописи");
    novel.lettering = {QStringLiteral("РОМАН"), QStringLiteral("Большая"),
                       QStringLiteral("история"), QStringLiteral("главы · страницы · персонажи")};
    novel.badge = QStringLiteral("СКОРО");
    novel.accessibleName = QStringLiteral("Роман, скоро");
    novel.enabled = false;
    cards->addWidget(new LauncherBookCard(novel, pane));
    cards->addStretch(1);
    column->addLayout(cards);
    column->addStretch(1);
    return pane;
}

// Chooses the first section once. With a loaded list of two books it switches to the recent pane;
// with a loaded but empty list it stays on templates, the default. Until the list is loaded it
// leaves the question open, and once settled it returns at once, so later changes to the shelf do
// not move the user.
void ProjectLauncherScreen::applyLandingRule()
{
    if (m_sectionSettled || !m_inputs.recentProjects || !m_inputs.recentProjects->isLoaded())
        return;
    // Set before showing the section, along with cutting the watch, so that this decision is the
    // last one the rule makes.
    m_sectionSettled = true;
    disconnect(m_landingWatch);
    if (!m_inputs.recentProjects->projects().isEmpty())
        showSection(LauncherSection::recent);
}

void ProjectLauncherScreen::selectSection(LauncherSection section)
{
    // A click settles the section even when it names the one already shown. Otherwise a user who
    // chose templates while the list was still loading would be moved to the recent pane when it
    // arrived.
    m_sectionSettled = true;
    disconnect(m_landingWatch);
    if (section != m_section)
        showSection(section);
}

// Does not settle the landing rule: the constructor calls it for the default section while the
// rule may still be waiting. User choices go through selectSection.
void ProjectLauncherScreen::showSection(LauncherSection section)
{
    m_section = section;
    m_panes->setCurrentWidget(section == LauncherSection::recent ? m_recentPane
                                                                 : m_templatesPane);
    m_recentDestination->setStyleSheet(destinationStyle(section == LauncherSection::recent));
    m_templatesDestination->setStyleSheet(
        destinationStyle(section == LauncherSection::templates));
}

// Throws away the cards and makes new ones from the controller's current list; without a
// controller the list is empty. Pointers to cards therefore do not outlive a change of the shelf,
// which is why showRecentMenu guards its own.
void ProjectLauncherScreen::rebuildShelf()
{
    // Taking an item out of a layout deletes neither the item nor its widget, so both are deleted
    // here. Each time the next item moves to index 0, and a null result ends the loop.
    while (QLayoutItem *item = m_gridLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<RecentProject> projects
        = m_inputs.recentProjects ? m_inputs.recentProjects->projects() : QList<RecentProject>();
    // Read once, so that all the cards label their opening time against the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    for (const RecentProject &recent : projects) {
        LauncherBookCard::Inputs inputs;
        inputs.key = QStringLiteral("recent-project-") + recent.projectId();
        inputs.title = recent.title();
        inputs.subtitle
            = recent.author().isEmpty() ? QStringLiteral("Автор не указан") : recent.author();
        inputs.detail = recent.openedAtLabel(now) + QStringLiteral(" · ") + recent.folderLabel();
        if (recent.coverThumbnail())
            inputs.cover = QImage::fromData(*recent.coverThumbnail());
        // Thumbnail bytes that do not decode give a null image. The card then gets no cover key or
        // label, just as when the project has no thumbnail.
        if (!inputs.cover.isNull()) {
            inputs.coverKey = QStringLiteral("recent-project-cover-") + recent.projectId();
            inputs.coverLabel = QStringLiteral("Обложка книги ") + recent.title();
        }
        inputs.accessibleName = QStringLiteral("Открыть проект");
        inputs.forgetKey = QStringLiteral("forget-recent-button-") + recent.projectId();
        auto *slot = new QWidget(m_grid);
        slot->setObjectName(QStringLiteral("recent-project-card-") + recent.projectId());
        auto *slotLayout = new QVBoxLayout(slot);
        slotLayout->setContentsMargins(0, 0, 0, 0);
        auto *card = new LauncherBookCard(inputs, slot);
        slotLayout->addWidget(card);
        // The project is captured by value, because the list and the loop variable are gone by the
        // time the card is clicked.
        connect(card, &LauncherBookCard::activated, this, [this, recent] { openRecent(recent); });
        connect(card, &LauncherBookCard::forgetRequested, this,
                [this, recent] { forgetRecent(recent); });
        connect(card, &LauncherBookCard::menuRequested, this,
                [this, card, recent](QPoint position) { showRecentMenu(card, recent, position); });
        m_gridLayout->addWidget(slot);
    }
    m_emptyState->setVisible(projects.isEmpty());
    // The grid's parent is the scroll area's viewport and the viewport's parent is the scroll
    // area. The whole area is hidden, not just the grid, so that it gives up its share of the
    // column to the empty state.
    m_grid->parentWidget()->parentWidget()->setVisible(!projects.isEmpty());
    m_clearButton->setVisible(!projects.isEmpty());
}

// Each action keeps its own copy of the project or its path, so it still works if the shelf is
// rebuilt while the menu is open. Keys end in the project id, which tells one book's menu entries
// from another's.
void ProjectLauncherScreen::showRecentMenu(LauncherBookCard *card, const RecentProject &recent,
                                           QPoint position)
{
    const QString id = recent.projectId();
    const MorvaneMenuGroups groups{
        {
            MorvaneMenuAction(QStringLiteral("Открыть"), icons::kArrowRight,
                              [this, recent] { openRecent(recent); })
                .withKey(QStringLiteral("open-recent-project-") + id),
            MorvaneMenuAction(QStringLiteral("Показать в папке"), icons::kFolder,
                              [this, recent] { revealRecent(recent); })
                .withKey(QStringLiteral("reveal-recent-project-") + id),
            MorvaneMenuAction(QStringLiteral("Скопировать путь"), icons::kCopy,
                              [path = recent.filePath()] {
                                  QGuiApplication::clipboard()->setText(path);
                              })
                .withKey(QStringLiteral("copy-recent-project-path-") + id),
        },
        {
            MorvaneMenuAction(QStringLiteral("Убрать из недавних"), icons::kClose,
                              [this, recent] { forgetRecent(recent); })
                .withKey(QStringLiteral("forget-recent-project-") + id),
        },
    };
    card->setMenuOpen(true);
    // The card can be deleted by rebuildShelf before the menu answers. The guard turns null in
    // that case and the card is left alone.
    QPointer<LauncherBookCard> guard(card);
    deliveredTo(this, showMorvaneContextMenu(this, position, groups, recent.title()))
        .andThen([guard] {
            if (guard)
                guard->setMenuOpen(false);
        });
}

void ProjectLauncherScreen::openCreateDialog()
{
    openCreateSheet(NewProjectDetails());
}

// Without a view model no sheet is shown. The initial details fill the sheet: blank from
// openCreateDialog, or what the author typed before when createProject comes back here after a
// cancelled dialog.
void ProjectLauncherScreen::openCreateSheet(const NewProjectDetails &initial)
{
    if (!m_inputs.viewModel)
        return;
    deliveredTo(this, showNewProjectSheet(this, initial))
        .andThen([this](std::optional<NewProjectDetails> details) {
            // The file dialog that follows runs an event loop of its own; started from inside the
            // sheet's answer it would hold that answer's future for its whole life, and the
            // window would freeze once the project is made. It starts on the next turn instead.
            QTimer::singleShot(0, this, [this, details] { createProject(details); });
        });
}

// Empty details mean the sheet gave no project to make, and nothing happens. Busy is checked here
// and not only when the sheet opened, because another flow may have started in the meantime.
void ProjectLauncherScreen::createProject(const std::optional<NewProjectDetails> &details)
{
    if (!details || !m_inputs.viewModel || m_inputs.viewModel->isBusy())
        return;
    // The details are copied into the continuation as "typed", since the reference passed in does
    // not last until the answer. No session and no error reopens the sheet with that copy; a
    // session or an error goes on to goToWorkspace.
    deliveredTo(this, m_inputs.viewModel->createBlankProject(details->title, details->author))
        .andThen([this, typed = *details](std::optional<ProjectSession> session) {
            // The file dialog was cancelled: the author is back at the sheet with what they
            // typed, as if the dialog had been a step of it.
            if (!session && !m_inputs.viewModel->error()) {
                openCreateSheet(typed);
                return;
            }
            goToWorkspace(session);
        });
}

// A cancelled dialog needs no step back here, as there is nothing typed to keep: goToWorkspace
// gets an empty session and shows a notice only if the view model holds an error.
void ProjectLauncherScreen::openExistingProject()
{
    if (!m_inputs.viewModel)
        return;
    deliveredTo(this, m_inputs.viewModel->openProject())
        .andThen([this](std::optional<ProjectSession> session) { goToWorkspace(session); });
}

// Failures can come in two ways, and each has its own catch: the callback may throw before it
// returns a future, or the future may carry the exception. Both end as a notice with the same kind
// of text.
void ProjectLauncherScreen::openRecent(const RecentProject &recent)
{
    if (!m_inputs.openRecent)
        return;
    QFuture<std::optional<ProjectSession>> opening;
    try {
        opening = m_inputs.openRecent(recent);
    } catch (...) {
        showNotice(errorText(std::current_exception()));
        return;
    }
    // The continuation takes the future itself and not its value, so that the exception inside it
    // can be caught here.
    deliveredTo(this, opening).andThen([this](QFuture<std::optional<ProjectSession>> done) {
        try {
            // The future is already finished, so this does not block; it rethrows a stored
            // exception. The result count is checked next because a cancelled future may hold no
            // result to read.
            done.waitForFinished();
            // A cancelled dialog says nothing: the error the view model still holds is from an
            // earlier open or creation, not from this one.
            if (done.resultCount() > 0 && done.result())
                goToWorkspace(done.result());
        } catch (...) {
            showNotice(errorText(std::current_exception()));
        }
    });
}

void ProjectLauncherScreen::revealRecent(const RecentProject &recent)
{
    if (!m_inputs.revealInFolder)
        return;
    try {
        m_inputs.revealInFolder(recent.filePath());
    } catch (...) {
        showNotice(errorText(std::current_exception()));
    }
}

// Leaves the shelf alone: the card goes when the controller signals its change and rebuildShelf
// runs. Only a failed save is reported from here.
void ProjectLauncherScreen::forgetRecent(const RecentProject &recent)
{
    if (!m_inputs.recentProjects)
        return;
    noticeIfFailed(m_inputs.recentProjects->forget(recent));
}

void ProjectLauncherScreen::noticeIfFailed(const QFuture<void> &saved)
{
    deliveredTo(this, saved).andThen([this](QFuture<void> done) {
        try {
            done.waitForFinished(); // finished: only rethrows
        } catch (...) {
            showNotice(errorText(std::current_exception()));
        }
    });
}

void ProjectLauncherScreen::clearRecents()
{
    if (!m_inputs.recentProjects)
        return;
    // Taken when the button is clicked and captured by value, so the sheet's sentence keeps this
    // number even if the list changes while it is open. For three books it reads "Записи (3)
    // исчезнут с полки недавних."
    const int count = int(m_inputs.recentProjects->projects().size());
    if (count == 0)
        return;
    const auto build = [count] {
        auto *body = theme::styledLabel(QStringLiteral("Сами файлы .mrv останутся на месте — Morvane забудет "
                                          "только, что открывала их."),
                           theme::interfaceFont(13), theme::kSecondaryText, theme::LabelWrap::words);
        auto *actions = confirmingSheetActions(
            QStringLiteral("Очистить"), QStringLiteral("confirm-clear-recent-projects"), true);
        return new MorvaneSheet(QStringLiteral("Очистить список?"),
                                clearRecentsDescription(count), body, actions);
    };
    deliveredTo(this, showMorvaneSheet(this, build, 440))
        .andThen([this](const QVariant &answer) {
            // An answer that carries no value converts to false, so closing the sheet without
            // confirming leaves the list as it was.
            if (!answer.toBool() || !m_inputs.recentProjects)
                return;
            noticeIfFailed(m_inputs.recentProjects->clear());
        });
}

// The common end of creating and opening. A session always wins: the view model's error is looked
// at only when there is none, and with neither the method stays silent.
void ProjectLauncherScreen::goToWorkspace(const std::optional<ProjectSession> &session)
{
    if (session) {
        if (m_inputs.goToWorkspace)
            m_inputs.goToWorkspace(*session);
        return;
    }
    if (m_inputs.viewModel && m_inputs.viewModel->error())
        showNotice(*m_inputs.viewModel->error());
}

void ProjectLauncherScreen::showNotice(const QString &text)
{
    if (!text.isEmpty())
        showMorvaneToast(this, text);
}

// Runs at each change of the view model. The layer is fitted to the screen first and raised when
// shown, because a child widget added later would otherwise lie above it and still take clicks.
void ProjectLauncherScreen::updateBusy()
{
    const bool busy = m_inputs.viewModel && m_inputs.viewModel->isBusy();
    m_busyLayer->setGeometry(rect());
    m_busyLayer->setVisible(busy);
    if (busy)
        m_busyLayer->raise();
}

void ProjectLauncherScreen::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // The surface's shadow is painted here, from a blurred image kept between paints: a drop
    // shadow effect on the surface would blur the whole launcher again at every repaint, and the
    // open curtain's fade repaints it at every frame while a book opens.
    QPainter painter(this);
    // Drawn by the screen, the parent of the surface, so the surface covers the middle and only
    // the part outside its edges is seen. The offset of 6 moves it downwards, and alpha 15 of 255
    // keeps it at about 6 percent black.
    paintMorvaneShadows(painter, QRectF(m_surface->geometry()), kSurfaceRadius,
        { { QColor(0, 0, 0, 15), QPointF(0, 6), 18 } });
}

void ProjectLauncherScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_busyLayer->setGeometry(rect());
    applyCompactness();
}

// Sets the sizes that depend on the window's width, and can be run any number of times because it
// assigns fixed values and scales nothing. At 1119 px the layout is compact: inset 10, sidebar
// 220, titles 30 px. At 1120 px it is wide: inset 16, sidebar 252, titles 36 px.
void ProjectLauncherScreen::applyCompactness()
{
    const bool compact = isCompact();
    const int inset = compact ? 10 : 16;
    layout()->setContentsMargins(inset, inset, inset, inset);
    m_sidebar->setFixedWidth(compact ? 220 : 252);
    m_sidebar->layout()->setContentsMargins(compact ? QMargins(18, 24, 18, 20)
                                                    : QMargins(22, 30, 22, 20));
    const QMargins paneMargins = compact ? QMargins(30, 34, 30, 34) : QMargins(48, 46, 48, 34);
    m_recentPane->layout()->setContentsMargins(paneMargins);
    m_templatesPane->layout()->setContentsMargins(paneMargins);
    m_gridLayout->setHorizontalSpacing(compact ? 16 : 20);
    for (QLabel *title : findChildren<QLabel *>(QStringLiteral("launcher-pane-title"))) {
        // Changing a copy of the label's own font keeps its weight and tight letter spacing; only
        // the pixel size is replaced.
        QFont font = title->font();
        font.setPixelSize(compact ? 30 : 36);
        title->setFont(font);
    }
}

} // namespace morvane
