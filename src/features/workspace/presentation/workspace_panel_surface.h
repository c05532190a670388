// A side panel of the width the workspace gives it, with a grip along one edge that the author
// drags to resize it within limits. The surface keeps no width of its own: it reports the width
// it wants and shows the one it is handed back.
#pragma once

#include "features/workspace/presentation/workspace_panel_section.h"

#include <QPointer>
#include <QWidget>

namespace morvane {

class WorkspacePanelSurface : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kGripWidth = 6;

    struct Limits
    {
        int minimum = 0;
        int maximum = 0;
    };

    WorkspacePanelSurface(QWidget *content, int width, WorkspacePanelEdge gripEdge, Limits limits,
        const QString &gripKey, QWidget *parent = nullptr);

    void setPanelWidth(int width);
    int panelWidth() const { return m_width; }
    QWidget *content() const { return m_content; }
    QWidget *grip() const { return m_grip; }

    // What a horizontal drag of `dx` from `width` asks for.
    static int widthAfterDrag(int width, int dx, WorkspacePanelEdge gripEdge, Limits limits);

signals:
    void widthRequested(int width);
    void resizeEnded();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_content;
    QWidget *m_grip;
    int m_width;
    WorkspacePanelEdge m_edge;
    Limits m_limits;
    std::optional<double> m_dragX;
};

} // namespace morvane
