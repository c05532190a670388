// Detail sheets that float beside the workspace's side panel (a note, a task): not modal, so the
// manuscript and the panel stay usable while one is open. The sheet keeps to the insets the
// workspace gives it, follows the window's size, comes in with a short fade and slide, and has a
// header with a close button, a scrolling body and an action bar that stays in view.
// MorvaneSideSheetController<Result> is the handle of one open sheet: the first close removes the
// sheet and completes its result; later calls do nothing. A sheet the author writes in leaves its
// draft with the controller, so that an owner who takes the sheet away keeps what was typed.
#pragma once

#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;
class QFrame;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

namespace morvane {

inline constexpr int kSideSheetMaxWidth = 520;
inline constexpr int kSideSheetMinLeft = 8;
inline constexpr int kSideSheetMotionMs = 200;
inline constexpr int kSideSheetSlide = 18;

// Where the sheet stands over the window's content: its right edge `rightInset` from the right,
// between `top` and `bottomInset` from the bottom, in logical pixels.
struct MorvaneSideSheetPlacement
{
    int rightInset = 0;
    int top = 0;
    int bottomInset = 0;
};

// Element names of one kind of sheet: the sheet ("note-details-sheet"; its surface gets the
// suffix "-surface" unless named), its close button, body and action bar; and its widest width.
struct MorvaneSideSheetKeys
{
    QString sheet;
    QString close;
    QString scroll;
    QString actions;
    QString surface{};
    int maxWidth = kSideSheetMaxWidth;
};

class MorvaneSideSheet : public QWidget
{
    Q_OBJECT

public:
    // A child of `host` (the window's overlay host), shown at once.
    MorvaneSideSheet(QWidget &host, MorvaneSideSheetPlacement placement,
        const MorvaneSideSheetKeys &keys);

    void setHeader(const QString &title, const QString &subtitle);
    // The body's column; it scrolls when taller than the sheet.
    QVBoxLayout *bodyLayout() const { return m_bodyLayout; }
    // The row at the foot.
    QBoxLayout *actionsLayout() const { return m_actionsLayout; }
    QFrame *surface() const { return m_surface; }

    // The rectangle in the host that the placement gives for the host's size.
    static QRect restingGeometry(QSize hostSize, MorvaneSideSheetPlacement placement,
        int maxWidth = kSideSheetMaxWidth);

    // Takes the sheet off the window.
    void dismiss();

    // For a sheet with nothing typed to lose: it takes the keyboard, and Escape closes it as its
    // close button does.
    void takeKeyboardAndCloseOnEscape();

signals:
    // The close button: the sheet's owner closes it without a result.
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyMotion(double progress);

    QPointer<QWidget> m_host;
    MorvaneSideSheetPlacement m_placement;
    int m_maxWidth;
    QFrame *m_surface;
    QLabel *m_title;
    QLabel *m_subtitle;
    QWidget *m_close = nullptr;
    QScrollArea *m_scroll;
    QVBoxLayout *m_bodyLayout;
    QBoxLayout *m_actionsLayout;
    QVariantAnimation *m_motion;
    double m_progress = 0.0;
    bool m_closesOnEscape = false;
};

template <typename Result> class MorvaneSideSheetController
{
public:
    // A controller that is closed already, with nothing: there was no window to show it in.
    MorvaneSideSheetController()
        : m_state(std::make_shared<State>())
    {
        m_state->promise.start();
        close();
    }

    explicit MorvaneSideSheetController(MorvaneSideSheet *sheet)
        : m_state(std::make_shared<State>())
    {
        m_state->sheet = sheet;
        m_state->promise.start();
        // A sheet that goes with its window ends without a result.
        // It tells while it is half destroyed: it is not to be dismissed any more.
        QObject::connect(sheet, &QObject::destroyed, [state = std::weak_ptr<State>(m_state)] {
            if (const auto alive = state.lock()) {
                alive->sheet.clear();
                MorvaneSideSheetController(alive).close();
            }
        });
        QObject::connect(sheet, &MorvaneSideSheet::closeRequested,
            [state = std::weak_ptr<State>(m_state)] {
                if (const auto alive = state.lock())
                    MorvaneSideSheetController(alive).close();
            });
    }

    // The result, once the sheet closed; one waiter only (a future keeps one continuation).
    QFuture<std::optional<Result>> result() const { return m_state->promise.future(); }
    bool isClosed() const { return m_state->closed; }
    MorvaneSideSheet *sheet() const { return m_state->sheet; }

    // Without a result, or with one.
    void close() const { finish(nullptr); }
    void close(const Result &result) const { finish(&result); }

    // What the sheet would end with for its author now, if anything: set by the sheet.
    void setDraft(std::function<std::optional<Result>()> draft) const
    {
        m_state->draft = std::move(draft);
    }
    // For an owner that takes the sheet away (another sheet or section takes its place): the
    // sheet ends with its draft, or without a result when it holds none.
    void closeKeepingDraft() const
    {
        const std::optional<Result> draft
            = m_state->draft && !m_state->closed ? m_state->draft() : std::nullopt;
        finish(draft ? &*draft : nullptr);
    }

private:
    struct State
    {
        QPointer<MorvaneSideSheet> sheet;
        QPromise<std::optional<Result>> promise;
        std::function<std::optional<Result>()> draft;
        bool closed = false;
    };
    explicit MorvaneSideSheetController(std::shared_ptr<State> state)
        : m_state(std::move(state))
    { }

    void finish(const Result *result) const
    {
        if (m_state->closed)
            return;
        m_state->closed = true;
        if (MorvaneSideSheet *sheet = m_state->sheet.data())
            sheet->dismiss();
        if (result)
            m_state->promise.addResult(std::optional<Result>(std::in_place, *result));
        else
            m_state->promise.addResult(std::optional<Result>());
        m_state->promise.finish();
    }

    std::shared_ptr<State> m_state;
};

} // namespace morvane
