// Modal sheets: every dialog-like form hangs from the top edge of the window's content as a card
// of at most 460 px, scrolls inside when taller than the window, and gives back the value it was
// closed with. MorvaneSheet, MorvaneSheetField and MorvaneSheetActions are its building blocks.
#pragma once

#include "core/ui/morvane_overlay_layer.h"

#include <QFuture>
#include <QVariant>
#include <QWidget>

#include <functional>

class QFrame;
class QPushButton;
class QScrollArea;
class QVariantAnimation;

namespace morvane {

inline constexpr int kSheetDefaultWidth = 460;
inline constexpr int kSheetBottomClearance = 24;
inline constexpr int kSheetMotionMs = 220;

class MorvaneSheetLayer : public MorvaneOverlayLayer
{
    Q_OBJECT

public:
    MorvaneSheetLayer(QWidget &host, QWidget *sheet, int width);

    QFrame *surface() const { return m_surface; }
    // The scroll area around content that does not scroll itself; nullptr for a MorvaneSheet.
    QScrollArea *scrollArea() const { return m_scroll; }

protected:
    QWidget *content() const override;
    void layoutContent() override;
    void animateClose(std::function<void()> done) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Enter that no field took presses the sheet's primary button, as in any dialog.
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRect restingGeometry() const;
    void applyMotion(double progress);

    // Set before the surface is made: the layer hears the application's events from its base
    // class on, the surface's own making among them, and asks whether they are the sheet's.
    QWidget *m_sheet;
    int m_width;
    QFrame *m_surface;
    QScrollArea *m_scroll = nullptr;
    double m_progress = 0.0;
    QVariantAnimation *m_motion = nullptr;
};

// Opens the sheet made by `builder` over `context`'s window. The future gives the value passed to
// closeMorvaneSheet, or nothing when the sheet was dismissed (a press outside, Escape, the
// secondary button); without a context it completes at once with nothing.
QFuture<QVariant> showMorvaneSheet(
    QWidget *context, const std::function<QWidget *()> &builder, int width = kSheetDefaultWidth);

// Closes the sheet that contains `inside` with `value`; false when it is in no open sheet.
bool closeMorvaneSheet(QWidget *inside, const QVariant &value = {});

// The body of a sheet: title, optional description, the form and the row of actions. When the
// window is too low for all of it, the title and the form scroll under a thin overlay bar while
// the actions stay at the foot, so the primary button is always within reach.
class MorvaneSheet : public QWidget
{
    Q_OBJECT

public:
    MorvaneSheet(const QString &title, const QString &description, QWidget *child, QWidget *actions,
        QWidget *parent = nullptr);

    // The height that shows everything without scrolling. (Not a height-for-width: a layout
    // would then never let the form scroll.)
    int naturalHeight(int width) const;

    QScrollArea *body() const { return m_body; }

private:
    QWidget *m_content;
    QScrollArea *m_body;
    QWidget *m_foot = nullptr;
};

// A labelled form row.
class MorvaneSheetField : public QWidget
{
    Q_OBJECT

public:
    MorvaneSheetField(const QString &label, QWidget *child, QWidget *parent = nullptr);
};

// The button row at the foot of a sheet: an optional link-like action at the left, the secondary
// button (closes the sheet with nothing) and the primary one.
class MorvaneSheetActions : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        QString primaryLabel;
        std::function<void()> onPrimary;
        QString primaryKey;
        QString secondaryLabel = QStringLiteral("Отмена");
        bool destructive = false;
        bool primaryEnabled = true;
        QString leadingLabel;
        std::function<void()> onLeading;
        QString leadingKey;
        // Return in a field of the form presses the primary button; a form whose fields give
        // Return a meaning of their own (committing a measure) turns this off.
        bool enterSubmits = true;
    };

    explicit MorvaneSheetActions(Inputs inputs, QWidget *parent = nullptr);

    QPushButton *primaryButton() const { return m_primary; }
    QPushButton *secondaryButton() const { return m_secondary; }
    bool enterSubmits() const { return m_enterSubmits; }
    void setPrimaryEnabled(bool enabled);

private:
    QPushButton *m_primary;
    QPushButton *m_secondary;
    bool m_enterSubmits;
};

// The foot of a sheet that asks yes or no: the primary button closes it with true, the secondary
// one with nothing.
MorvaneSheetActions *confirmingSheetActions(
    const QString &primaryLabel, const QString &primaryKey, bool destructive);

} // namespace morvane
