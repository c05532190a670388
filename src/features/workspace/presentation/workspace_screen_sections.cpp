// The side panel's sections: which one is open, its content, the sheets that belong to it, and
// where a detail sheet stands beside it.
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"

#include "core/ui/morvane_overlay_host.h"
#include "core/ui/morvane_side_sheet.h"
#include "features/workspace/application/book_section.h"
#include "features/workspace/presentation/workspace_island.h"
#include "features/workspace/presentation/workspace_panel_section.h"
#include "features/workspace/presentation/workspace_panel_surface.h"

#include <algorithm>

namespace morvane {
namespace {

constexpr WorkspacePanelSurface::Limits kSidePanelLimits { 300, 600 };
// The gap between a detail sheet and the side panel.
constexpr int kSheetGap = 6;
constexpr int kSheetFallbackMargin = 8;

// The rail's order; a section appears once its subsystem installs it.
const QStringList &sectionOrder()
{
    static const QStringList order { QStringLiteral("search"), QStringLiteral("agent"),
        QStringLiteral("notes"), QStringLiteral("tasks"), QStringLiteral("characters"),
        QStringLiteral("statistics"), QStringLiteral("history") };
    return order;
}

} // namespace

void WorkspaceScreen::installSection(const QString &id, WorkspaceSideSection section)
{
    m_sections.insert_or_assign(id, std::move(section));
    if (m_sideSection == id)
        refreshSideSection();
    else if (m_content)
        applyLayout();
}

void WorkspaceScreen::installStateSections()
{
    for (BookSection *section : m_state->sections()) {
        const std::optional<BookSection::Panel> panel = section->panel();
        if (!panel)
            continue;
        WorkspaceSideSection side { .icon = panel->icon, .label = panel->label };
        if (panel->enabled)
            side.content = [section] { return section->makePanelContent(); };
        side.closeSheets = [section] { section->closeSheets(); };
        side.opened = [section] { section->panelOpened(); };
        side.closed = [section] { section->panelClosed(); };
        installSection(panel->id, std::move(side));
    }
}

void WorkspaceScreen::refreshSection(const QString &id)
{
    // After the event under way: it may come from a button of the content being replaced. Many
    // asks in one turn make it anew once.
    if (m_refreshesWanted.contains(id))
        return;
    m_refreshesWanted.insert(id);
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            m_refreshesWanted.remove(id);
            if (m_openSection == id)
                refreshSideSection();
        },
        Qt::QueuedConnection);
}

QList<WorkspacePanelSection> WorkspaceScreen::railSections() const
{
    QList<WorkspacePanelSection> sections;
    for (const QString &id : sectionOrder()) {
        const auto found = m_sections.find(id);
        if (found == m_sections.end())
            continue;
        sections.append(
            { id, found->second.icon, found->second.label, 0, bool(found->second.content) });
    }
    return sections;
}

QWidget *WorkspaceScreen::rightContent()
{
    std::optional<QString> wanted = m_openSection;
    if (wanted) {
        const auto found = m_sections.find(*wanted);
        if (found == m_sections.end() || !found->second.content)
            wanted.reset();
    }
    if (m_sideSurface && (!wanted || *wanted != m_sideSection)) {
        delete m_sideSurface;
        m_sideSurface = nullptr;
        m_sideSection.clear();
    }
    if (!wanted)
        return nullptr;
    if (!m_sideSurface) {
        QWidget *content = m_sections.at(*wanted).content();
        if (!content)
            return nullptr;
        m_sideSection = *wanted;
        m_sideSurface = new WorkspacePanelSurface(new WorkspaceIsland(content),
            int(m_sidePanelWidth), WorkspacePanelEdge::left, kSidePanelLimits,
            QStringLiteral("panel-resize-handle"), m_content);
        connect(m_sideSurface, &WorkspacePanelSurface::widthRequested, this, [this](int width) {
            m_sidePanelWidth = width;
            applyLayout();
        });
        connect(m_sideSurface, &WorkspacePanelSurface::resizeEnded, this,
            &WorkspaceScreen::storePanelState);
    }
    return m_sideSurface;
}

void WorkspaceScreen::refreshSideSection()
{
    if (m_sideSurface) {
        delete m_sideSurface;
        m_sideSurface = nullptr;
        m_sideSection.clear();
    }
    if (m_content)
        applyLayout();
}

void WorkspaceScreen::togglePanelSection(const QString &pressed)
{
    // A copy: the caller's string may belong to a widget the rebuild below deletes.
    const QString id = pressed;
    if (m_openSection == id) {
        closePanel();
        return;
    }
    openSection(id);
}

void WorkspaceScreen::openSection(const QString &wanted)
{
    const QString id = wanted;
    if (m_openSection == id)
        return;
    const std::optional<QString> left = m_openSection;
    m_openSection = id;
    closeSheetsBesides(id);
    if (left) {
        const auto found = m_sections.find(*left);
        if (found != m_sections.end() && found->second.closed)
            found->second.closed();
    }
    applyLayout();
    storePanelState();
    announceSectionOpened(id);
}

void WorkspaceScreen::announceSectionOpened(const QString &id)
{
    const auto found = m_sections.find(id);
    if (found != m_sections.end() && found->second.opened) {
        // After the content is on screen, and only while the section is still the open one.
        QMetaObject::invokeMethod(
            this,
            [this, id] {
                const auto section = m_sections.find(id);
                if (m_openSection == id && section != m_sections.end() && section->second.opened)
                    section->second.opened();
            },
            Qt::QueuedConnection);
    }
}

void WorkspaceScreen::closePanel()
{
    closeSheetsBesides(std::nullopt);
    const std::optional<QString> left = std::exchange(m_openSection, std::nullopt);
    if (left) {
        const auto found = m_sections.find(*left);
        if (found != m_sections.end() && found->second.closed)
            found->second.closed();
    }
    applyLayout();
    storePanelState();
}

void WorkspaceScreen::closeSheetsBesides(const std::optional<QString> &keep)
{
    // A sheet's closing can install or refresh sections: walk over a copy of the callbacks.
    QList<std::function<void()>> closers;
    for (const auto &[id, section] : m_sections) {
        if (id != keep && section.closeSheets)
            closers.append(section.closeSheets);
    }
    for (const auto &close : closers)
        close();
}

MorvaneSideSheetPlacement WorkspaceScreen::adjacentPanelGeometry(const QWidget *inspector) const
{
    // Sheets are laid over the window's overlay host: measure in its coordinates.
    const QWidget *host = morvaneOverlayHost(const_cast<WorkspaceScreen *>(this));
    if (!host)
        host = this;
    const int w = host->width();
    const int h = host->height();
    if (!inspector || !inspector->isVisible() || inspector->width() <= 0
        || inspector->height() <= 0) {
        return { int(m_sidePanelWidth) + kOverlayInset + kSheetGap, kSheetFallbackMargin,
            kSheetFallbackMargin };
    }
    // Through the screen's coordinates: the inspector need not sit under the host.
    const QPoint topLeft = host->mapFromGlobal(inspector->mapToGlobal(QPoint(0, 0)));
    return { std::clamp(w - topLeft.x() + kSheetGap, 0, w), std::clamp(topLeft.y(), 0, h),
        std::clamp(h - topLeft.y() - inspector->height(), 0, h) };
}

} // namespace morvane
