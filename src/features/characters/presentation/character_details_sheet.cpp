/*
 * Lays a character's card over a host window in a translucent surface that draws its own shadow
 * and slides in while fading. showCharacterDetailsSheet finds the host, builds the surface and
 * returns a controller; the surface reads the character from the service and creates, updates or
 * removes its card on each change signal. Copies of a controller share one State, so closing
 * through one closes it for the others. Closing flushes the card first and only then cuts the
 * surface's connections and schedules its deletion.
 */
#include "features/characters/presentation/character_details_sheet.h"

#include "core/ui/morvane_easing.h"
#include "core/ui/morvane_overlay_host.h"
#include "core/ui/morvane_theme.h"
#include "features/characters/application/characters_service.h"

#include <QEasingCurve>
#include <QEvent>
#include <QFrame>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace morvane {
namespace {

constexpr int kRadius = 14;
constexpr int kShadow = 14;
constexpr int kSlide = 18;
constexpr int kMinLeft = 8;

} // namespace

// The right edge is fixed first and the width is taken leftwards from it. A host 1200 by 800 with
// right inset 300, top 40 and bottom inset 20 gives width 720 and height 740, so x is 180. At host
// width 900 the width shrinks to 592 and x is 8. A host too small for the insets gives a zero
// size, not a negative one.
QRect characterSheetGeometry(QSize hostSize, MorvaneSideSheetPlacement placement)
{
    const int width = qMin(kCharacterSheetMaxWidth,
        qMax(0, hostSize.width() - placement.rightInset - kMinLeft));
    const int height = qMax(0, hostSize.height() - placement.top - placement.bottomInset);
    const int right = hostSize.width() - placement.rightInset;
    return QRect(right - width, placement.top, width, height);
}

class CharacterSheetSurface : public QWidget
{
public:
    // The layout must exist before follow(), which puts the card into it, and the start position
    // and opacity are set before show(), so the sheet is not seen at rest before it slides in.
    CharacterSheetSurface(QWidget &host, WorkspaceCharactersService *characters,
        QString characterId, MorvaneSideSheetPlacement placement, CharacterChapterTitles chapters,
        CharacterDetailActions actions)
        : QWidget(&host)
        , m_host(&host)
        , m_characters(characters)
        , m_characterId(std::move(characterId))
        , m_placement(placement)
        , m_chapters(std::move(chapters))
        , m_actions(std::move(actions))
        , m_frame(new QFrame(this))
        , m_motion(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("character-details-sheet"));
        // The margins around the frame hold only the painted shadow, so the host has to show
        // through them.
        setAttribute(Qt::WA_TranslucentBackground);
        m_frame->setObjectName(QStringLiteral("character-details-sheet-surface"));
        // The selector names this one frame. A plain QFrame rule would also reach the widgets
        // inside it, since QLabel is a QFrame too, and draw the border around them.
        m_frame->setStyleSheet(QStringLiteral("QFrame#character-details-sheet-surface {"
                                              " background: %1; border: 1px solid %2;"
                                              " border-radius: %3px; }")
                                   .arg(theme::kPaper.name(), theme::kBorder.name())
                                   .arg(kRadius));
        // The card's own sheets are laid over the card.
        markAsNestedMorvaneOverlayHost(*m_frame);
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(kShadow, kShadow, kShadow, kShadow);
        outer->addWidget(m_frame);
        m_column = new QVBoxLayout(m_frame);
        // One pixel on each side keeps the card from covering the frame's border.
        m_column->setContentsMargins(1, 1, 1, 1);

        m_motion->setDuration(kCharacterSheetMotionMs);
        m_motion->setEasingCurve(easeOutCubic());
        m_motion->setStartValue(0.0);
        m_motion->setEndValue(1.0);
        connect(m_motion, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { applyMotion(value.toDouble()); });
        if (m_characters) {
            connect(m_characters, &CharactersService::changed, this,
                &CharacterSheetSurface::follow);
        }
        // The sheet is placed by hand, not by a layout of the host, so it has to watch the host's
        // resizes itself.
        host.installEventFilter(this);
        follow();
        applyMotion(0.0);
        show();
        raise();
        m_motion->start();
    }

    CharacterDetailCard *card() const { return m_card; }

    // The flush comes first, while the card and the service connection are still in place.
    // Deletion is deferred because the call can come from the card's own close action, whose
    // widgets must outlive the handler that is running.
    void dismiss()
    {
        if (m_card)
            m_card->flush();
        m_motion->stop();
        if (m_host)
            m_host->removeEventFilter(this);
        if (m_characters)
            disconnect(m_characters, nullptr, this, nullptr);
        hide();
        deleteLater();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Using the current progress keeps a resize in the middle of the slide from jumping to the
        // end position. The event is passed on, so the host still handles it.
        if (watched == m_host && event->type() == QEvent::Resize)
            applyMotion(m_progress);
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF box = QRectF(m_frame->geometry());
        // Black at about 15 % in all, stronger near the card and a little below it.
        for (int step = kShadow; step > 0; step -= 2) {
            // Steps run from 14 down to 2 and the alpha rises from 3 to 9 as the boxes shrink.
            // They overlap, so the shades add up towards the card. The largest box reaches 11.2
            // pixels below the frame, within the 14 pixel margin.
            painter.setBrush(QColor(0, 0, 0, 3 + (kShadow - step) / 2));
            painter.drawRoundedRect(box.adjusted(-step / 2.0, -step / 3.0, step / 2.0, step * 0.8),
                kRadius + step / 2.0, kRadius + step / 2.0);
        }
    }

private:
    // Runs once from the constructor and again on each change signal. An existing card is updated
    // in place, which keeps the widget and what it holds; if the character is missing and later
    // found again, a new card is made.
    void follow()
    {
        const std::optional<BookCharacter> character
            = m_characters ? m_characters->get(m_characterId) : std::nullopt;
        if (!character) {
            if (m_card) {
                // Hidden at once because deleteLater() waits for the event loop; the pointer is
                // cleared so that card() and dismiss() don't reach a card on its way out.
                m_card->hide();
                m_card->deleteLater();
                m_card = nullptr;
            }
            return;
        }
        if (m_card) {
            m_card->setCharacter(*character);
            return;
        }
        m_card = new CharacterDetailCard(m_characters, *character, m_chapters, m_actions);
        m_column->addWidget(m_card);
    }

    void applyMotion(double progress)
    {
        m_progress = progress;
        if (!m_host)
            return;
        // The surface is larger than the card's box by the shadow margin on each side, so the
        // frame inside lands exactly on the box. The offset falls from 18 pixels at progress 0 to
        // 9 at 0.5 and 0 at 1.
        const QRect resting = characterSheetGeometry(m_host->size(), m_placement)
                                  .adjusted(-kShadow, -kShadow, kShadow, kShadow);
        setGeometry(resting.translated(qRound((1.0 - progress) * kSlide), 0));
        setMotionOpacity(*this, progress);
    }

    QPointer<QWidget> m_host;
    QPointer<WorkspaceCharactersService> m_characters;
    QString m_characterId;
    MorvaneSideSheetPlacement m_placement;
    CharacterChapterTitles m_chapters;
    CharacterDetailActions m_actions;
    QFrame *m_frame;
    QVBoxLayout *m_column = nullptr;
    QVariantAnimation *m_motion;
    double m_progress = 0.0;
    CharacterDetailCard *m_card = nullptr;
};

struct CharacterDetailsSheetController::State
{
    // Guarded, because the host owns the surface and may delete it without close() being called;
    // isClosed() then reports true.
    QPointer<CharacterSheetSurface> surface;
    bool closed = false;
};

CharacterDetailsSheetController::CharacterDetailsSheetController()
    : m_state(std::make_shared<State>())
{
    m_state->closed = true;
}

CharacterDetailsSheetController::CharacterDetailsSheetController(CharacterSheetSurface *surface)
    : m_state(std::make_shared<State>())
{
    m_state->surface = surface;
}

void CharacterDetailsSheetController::close() const
{
    if (m_state->closed)
        return;
    // Set before dismiss(), so a close that arrives while the card is flushing returns at the
    // check above.
    m_state->closed = true;
    if (CharacterSheetSurface *surface = m_state->surface.data())
        surface->dismiss();
}

bool CharacterDetailsSheetController::isClosed() const
{
    return m_state->closed || !m_state->surface;
}

CharacterDetailCard *CharacterDetailsSheetController::card() const
{
    return isClosed() ? nullptr : m_state->surface->card();
}

CharacterSheetSurface *CharacterDetailsSheetController::surface() const
{
    return isClosed() ? nullptr : m_state->surface.data();
}

CharacterDetailsSheetController showCharacterDetailsSheet(QWidget *context,
    WorkspaceCharactersService *characters, const QString &characterId,
    MorvaneSideSheetPlacement placement, CharacterChapterTitles chapters,
    CharacterDetailActions actions)
{
    QWidget *host = morvaneOverlayHost(context ? context : morvaneRootWindow());
    if (!host)
        return {};
    // The card's close goes through the controller, so that a second close does nothing.
    auto state = std::make_shared<std::optional<CharacterDetailsSheetController>>();
    // The surface needs the actions before it exists and the controller needs the surface, so the
    // callback holds an empty slot that is filled below. Until then it does nothing. A close
    // action passed in by the caller is replaced.
    actions.close = [state] {
        if (*state)
            (*state)->close();
    };
    auto *surface = new CharacterSheetSurface(
        *host, characters, characterId, placement, std::move(chapters), std::move(actions));
    CharacterDetailsSheetController controller(surface);
    *state = controller;
    return controller;
}

} // namespace morvane
