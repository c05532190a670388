// The rounded, bordered card in which a side panel sits, 8 px from everything around it.
#pragma once

#include <QWidget>

namespace morvane {

class WorkspaceIsland : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMargin = 8;
    static constexpr int kRadius = 14;

    explicit WorkspaceIsland(QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_content;
    QWidget *m_frame;
};

} // namespace morvane
