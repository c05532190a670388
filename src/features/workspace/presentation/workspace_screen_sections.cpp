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

} // namespace

BookSection *WorkspaceScreen::sectionOf(const QString &id) const
{
    for (BookSection *section : m_state->sections().all()) {
        if (const std::optional<BookSection::Panel> panel = section->panel();
            panel && panel->id == id)
            return section;
    }
    return nullptr;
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
    QList<BookSection::Panel> panels;
    for (BookSection *section : m_state->sections().all()) {
        if (const std::optional<BookSection::Panel> panel = section->panel())
            panels.append(*panel);
    }
    std::stable_sort(
        panels.begin(), panels.end(), [](const BookSection::Panel &a, const BookSection::Panel &b) {
            return a.railPlace < b.railPlace;
        });
    QList<WorkspacePanelSection> sections;
    for (const BookSection::Panel &panel : std::as_const(panels))
        sections.append({ panel.id, panel.icon, panel.label, 0, panel.enabled });
    return sections;
}

QWidget *WorkspaceScreen::rightContent()
{
    BookSection *section = m_openSection ? sectionOf(*m_openSection) : nullptr;
    if (section && !section->panel()->enabled)
        section = nullptr;
    if (m_sideSurface && (!section || *m_openSection != m_sideSection)) {
        delete m_sideSurface;
        m_sideSurface = nullptr;
        m_sideSection.clear();
    }
    if (!section)
        return nullptr;
    if (!m_sideSurface) {
        QWidget *content = section->makePanelContent();
        if (!content)
            return nullptr;
        m_sideSection = *m_openSection;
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
    if (BookSection *section = left ? sectionOf(*left) : nullptr)
        section->panelClosed();
    applyLayout();
    storePanelState();
    announceSectionOpened(id);
}

void WorkspaceScreen::announceSectionOpened(const QString &id)
{
    // After the content is on screen, and only while the section is still the open one.
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            if (BookSection *section = m_openSection == id ? sectionOf(id) : nullptr)
                section->panelOpened();
        },
        Qt::QueuedConnection);
}

void WorkspaceScreen::closePanel()
{
    closeSheetsBesides(std::nullopt);
    const std::optional<QString> left = std::exchange(m_openSection, std::nullopt);
    if (BookSection *section = left ? sectionOf(*left) : nullptr)
        section->panelClosed();
    applyLayout();
    storePanelState();
}

void WorkspaceScreen::closeSheetsBesides(const std::optional<QString> &keep)
{
    for (BookSection *section : m_state->sections().all()) {
        const std::optional<BookSection::Panel> panel = section->panel();
        if (!keep || !panel || panel->id != *keep)
            section->closeSheets();
    }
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
