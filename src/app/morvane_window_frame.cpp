/*
 * Stacks the title bar above a stretching content area that holds one screen at a time, and marks
 * that area as the host for overlays.
 */
#include "app/morvane_window_frame.h"

#include "app/morvane_window_title_bar.h"
#include "core/ui/morvane_overlay_host.h"

#include <QVBoxLayout>

namespace morvane {

MorvaneWindowFrame::MorvaneWindowFrame(
    MorvaneWindowTitleController &controller, WindowManagerActions &actions, QWidget *parent)
    : QWidget(parent)
    , m_titleBar(new MorvaneWindowTitleBar(controller, actions))
    , m_contentArea(new QWidget)
{
    setObjectName(QStringLiteral("morvane-window-frame"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_titleBar);
    column->addWidget(m_contentArea, 1);
    m_contentArea->setObjectName(QStringLiteral("morvane-window-content"));
    auto *contentLayout = new QVBoxLayout(m_contentArea);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    markAsMorvaneOverlayHost(*m_contentArea);
}

// Takes ownership: adding the child to the layout reparents it. Without the early return, passing
// the current child again would delete it and then lay out a dead pointer. Null just empties the
// area.
void MorvaneWindowFrame::setChild(QWidget *child)
{
    if (m_child == child)
        return;
    delete m_child;
    m_child = child;
    if (child)
        m_contentArea->layout()->addWidget(child);
}

} // namespace morvane
