/*
 * Lays out the title bar as a row: a balancing spacer, a drag region holding the title, and a
 * cluster with the save button. Content flows one way: the controller signals a change, and
 * rebuild() reads its whole value again and updates title, spacer and cluster together. Mouse
 * input goes the other way, from the drag region to the window manager actions, which are handed
 * the top-level window.
 */
#include "app/morvane_window_title_bar.h"

#include "app/morvane_window_title_controller.h"
#include "app/save_history_button.h"
#include "app/window_manager_actions.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_theme.h"
#include "core/ui/plain_text.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace morvane {
namespace {

constexpr int kTitleMaxWidth = 280;
constexpr int kTitleIcon = 14;
constexpr int kEdgeGap = 14;

// The empty middle of the bar: a press and a small move drag the window, a double click
// maximises or restores it.
class WindowDragRegion : public QWidget
{
public:
    WindowDragRegion(WindowManagerActions &actions, QWidget *parent)
        : QWidget(parent)
        , m_actions(actions)
    {
        setObjectName(QStringLiteral("window-drag-region"));
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // Only remembers the point; dragging waits for real movement, so a plain click or a double
        // click does not start a window move.
        if (event->button() == Qt::LeftButton)
            m_pressedAt = event->position().toPoint();
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        event->accept();
        // A negative x means no press is waiting: either none began here, or the drag for it has
        // already started.
        if (!(event->buttons() & Qt::LeftButton) || m_pressedAt.x() < 0)
            return;
        // The distance is the sum of both axes. With a threshold of 10, a move of 6 right and 3
        // down counts 9 and is ignored, while 6 and 4 counts 10 and starts the drag.
        if ((event->position().toPoint() - m_pressedAt).manhattanLength()
            < QApplication::startDragDistance())
            return;
        // Cleared before the call, so that one press starts at most one drag, even if further
        // moves arrive or the release never does.
        m_pressedAt = QPoint(-1, -1);
        m_actions.startDragging(*window());
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        m_pressedAt = QPoint(-1, -1);
        event->accept();
    }

    // Qt sends this in place of the second press, so no start point is stored and moving during
    // the double click does not drag the window.
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        event->accept();
        if (event->button() == Qt::LeftButton)
            m_actions.toggleMaximized(*window());
    }

private:
    WindowManagerActions &m_actions;
    QPoint m_pressedAt { -1, -1 };
};

// The centred title: the book glyph, 7 px, the title in one line cut with an ellipsis.
class DocumentContext : public QWidget
{
public:
    explicit DocumentContext(QWidget *parent)
        : QWidget(parent)
        , m_text(new QLabel(this))
    {
        setObjectName(QStringLiteral("window-document-context"));
        // Lets presses on the title fall through to the drag region beneath it; otherwise the
        // middle of the bar would not drag the window.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleDescription(QStringLiteral("header"));
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(7);
        auto *icon = new QLabel(this);
        icon->setPixmap(
            morvaneIconPixmap(icons::kBook, theme::kAccent, kTitleIcon, devicePixelRatioF()));
        icon->setFixedSize(kTitleIcon, kTitleIcon);
        layout->addWidget(icon);
        QFont font = theme::interfaceFont(12, QFont::Bold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, -0.05);
        m_text->setFont(font);
        m_text->setObjectName(QStringLiteral("window-title-text"));
        m_text->setTextFormat(Qt::PlainText);
        theme::setTextColour(*m_text, theme::kInk);
        layout->addWidget(m_text);
        setMaximumWidth(kTitleMaxWidth);
    }

    QLabel *text() const { return m_text; }

    void setTitle(const QString &title)
    {
        setAccessibleName(title);
        // Room left for the text: 280 - 14 for the icon - 7 for the gap = 259 px. The 7 must match
        // the layout spacing set in the constructor.
        const int available = kTitleMaxWidth - kTitleIcon - 7;
        m_text->setText(QFontMetrics(m_text->font()).elidedText(title, Qt::ElideRight, available));
        m_text->setToolTip(plainToolTip(title));
    }

private:
    QLabel *m_text;
};

} // namespace

MorvaneWindowTitleBar::MorvaneWindowTitleBar(
    MorvaneWindowTitleController &controller, WindowManagerActions &actions, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("morvane-window-title-bar"));
    setFixedHeight(kWindowTitleBarHeight);
    auto *row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the children off the rule that paintEvent() draws on the last
    // pixel row.
    row->setContentsMargins(kEdgeGap, 0, kEdgeGap, 1);
    row->setSpacing(0);

    // Keeps the title in the true middle of the window when the cluster shows at the right.
    m_leftBalance = new QWidget(this);
    row->addWidget(m_leftBalance);

    auto *drag = new WindowDragRegion(actions, this);
    auto *dragLayout = new QHBoxLayout(drag);
    dragLayout->setContentsMargins(8, 0, 8, 0);
    auto *title = new DocumentContext(drag);
    m_title = title;
    m_titleText = title->text();
    dragLayout->addWidget(title, 0, Qt::AlignCenter);
    row->addWidget(drag, 1);

    m_cluster = new QWidget(this);
    m_cluster->setObjectName(QStringLiteral("window-project-cluster"));
    auto *clusterLayout = new QHBoxLayout(m_cluster);
    clusterLayout->setContentsMargins(0, 0, 0, 0);
    m_saveButton = new SaveHistoryButton(controller, m_cluster);
    clusterLayout->addWidget(m_saveButton);
    row->addWidget(m_cluster);

    connect(
        &controller, &MorvaneWindowTitleController::changed, this, &MorvaneWindowTitleBar::rebuild);
    rebuild();
}

// Runs on each controller change and once from the constructor. The cast holds because the
// constructor stores nothing but a DocumentContext in m_title; the header sees it as a plain
// QWidget since the class is local to this source.
void MorvaneWindowTitleBar::rebuild()
{
    const MorvaneWindowTitle &value = m_controller.value();
    static_cast<DocumentContext *>(m_title)->setTitle(value.title());
    // Both are needed. After the launcher, showProject() brings a chapter but no save state, so
    // the cluster stays hidden until updateSaveIndicator() supplies one.
    const bool projectShown = value.chapterTitle().has_value() && value.saveIndicator().has_value();
    m_cluster->setVisible(projectShown);
    // Changes together with the cluster: a spacer left wide after the cluster hides would push the
    // title right of centre.
    m_leftBalance->setFixedWidth(projectShown ? kSaveHistoryButtonWidth : 0);
    m_saveButton->refresh();
}

void MorvaneWindowTitleBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), theme::kPaper);
    painter.fillRect(QRect(0, height() - 1, width(), 1), theme::kRule);
}

} // namespace morvane
