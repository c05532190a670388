// A narrow strip of section buttons at one side of the window: one may be active, each may carry
// a badge with a count, and the tooltips open towards the inside of the window.
#pragma once

#include "features/workspace/presentation/workspace_panel_section.h"

#include <QList>
#include <QWidget>

#include <optional>

namespace morvane {

class MorvaneIconButton;

class WorkspaceSideRail : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 40;
    static constexpr int kTopGap = 10;
    static constexpr int kButtonGap = 6;
    static constexpr int kBadgeOverhang = 3;

    WorkspaceSideRail(QList<WorkspacePanelSection> sections, std::optional<QString> activeId,
        WorkspacePanelEdge edge, QWidget *parent = nullptr);

    void setInputs(QList<WorkspacePanelSection> sections, std::optional<QString> activeId);

signals:
    void sectionSelected(const QString &id);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();

    QList<WorkspacePanelSection> m_sections;
    std::optional<QString> m_activeId;
    WorkspacePanelEdge m_edge;
    QList<QWidget *> m_children;
    MorvaneIconButton *m_selected = nullptr;
};

} // namespace morvane
