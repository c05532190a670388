/*
 * Builds a small card about one character at a point on the screen and reports whether the author
 * asked to open that character. The name, role, text and counts are taken from copies made at the
 * call, so an open card does not follow later changes. The button closes the card with the value
 * true, which travels through the card's future and is turned into the returned bool. The widget's
 * own margins hold the shadow, while the content sits in a fixed-width inner widget.
 */
#include "features/characters/presentation/character_canvas_card.h"

#include "core/base/delivered_to.h"
#include "core/ui/flow_layout.h"
#include "core/ui/morvane_anchored_card.h"
#include "core/ui/morvane_elided_label.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_shadow.h"
#include "core/ui/morvane_theme.h"
#include "features/characters/presentation/widgets/character_avatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace morvane {
namespace {

// Makes one icon and count pair. The key becomes the object name, which tells the otherwise
// identical pairs apart.
QWidget *metric(const QString &icon, const QString &text, const QString &key)
{
    auto *box = new QWidget;
    box->setObjectName(key);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto *glyph = new QLabel;
    glyph->setPixmap(morvaneIconPixmap(icon, theme::kHint, 13, glyph->devicePixelRatioF()));
    row->addWidget(glyph);
    auto *label = new QLabel(text);
    label->setFont(theme::interfaceFont(11.5));
    theme::setTextColour(*label, theme::kHint);
    row->addWidget(label);
    return box;
}

// Paper with a hairline border and the floating cards' shadow.
class CanvasCard : public QWidget
{
public:
    // The margins are as wide as the shadow reaches, so contentsRect() is the paper and the shadow
    // has room inside the widget. With smaller margins the shadow would be cut off at the widget's
    // edge.
    CanvasCard()
    {
        setObjectName(QStringLiteral("character-canvas-card"));
        const int reach = shadowReach(floatingCardShadows());
        setContentsMargins(reach, reach, reach, reach);
        // Lets whatever lies behind show through the margins around the paper.
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(contentsRect());
        // The shadows go first, so that the paper painted afterwards covers their inner part.
        paintMorvaneShadows(painter, card, 12, floatingCardShadows());
        painter.setPen(QPen(theme::kBorder, 1));
        painter.setBrush(theme::kPaper);
        // A one-pixel pen is centred on its path, so the path is moved in by half a pixel. With
        // the card's left edge at 20 the path runs at 20.5 and the border fills 20 to 21, a single
        // sharp column.
        painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

} // namespace

// Text of nothing but spaces counts as empty: a summary of "  " falls through to the description.
// What is returned is trimmed.
QString characterCanvasBody(const BookCharacter &character)
{
    if (const QString summary = character.summary().trimmed(); !summary.isEmpty())
        return summary;
    if (const QString description = character.description().trimmed(); !description.isEmpty())
        return description;
    return QStringLiteral("Описание пока не заполнено.");
}

QFuture<bool> showCharacterCanvasCard(QWidget *context, QPoint globalPosition,
    const BookCharacter &character, qsizetype mentionCount,
    const std::optional<QByteArray> &thumbnail)
{
    // Plain bytes in the capture: GCC 12 misreads a captured optional<QByteArray> as
    // uninitialised.
    const QByteArray thumbnailBytes = thumbnail.value_or(QByteArray());
    // value_or() turns "no thumbnail" into empty bytes, so this flag keeps the two cases apart
    // until the builder restores the optional.
    const bool hasThumbnail = thumbnail.has_value();
    const auto build = [character, mentionCount, thumbnailBytes, hasThumbnail]() -> QWidget * {
        const std::optional<QByteArray> thumbnail
            = hasThumbnail ? std::optional<QByteArray>(thumbnailBytes) : std::nullopt;
        auto *card = new CanvasCard;
        auto *frame = new QVBoxLayout(card);
        auto *inner = new QWidget;
        // The width applies to the content, without the shadow margins around it; the column's
        // side margins of 16 leave 298 for text.
        inner->setFixedWidth(330);
        // The layout adds no margins, since the card's own already keep the content clear of the
        // shadow.
        frame->setContentsMargins(0, 0, 0, 0);
        frame->addWidget(inner);
        auto *column = new QVBoxLayout(inner);
        column->setContentsMargins(16, 15, 16, 13);
        column->setSpacing(0);

        auto *head = new QHBoxLayout;
        head->setSpacing(11);
        head->addWidget(new CharacterAvatar(character.name(), character.id(), thumbnail, 42));
        auto *titles = new QVBoxLayout;
        titles->setSpacing(2);
        auto *name = new MorvaneElidedLabel(character.name(), 1);
        name->setObjectName(QStringLiteral("character-canvas-name"));
        name->setFont(theme::interfaceFont(16, QFont::ExtraBold));
        titles->addWidget(name);
        auto *role = new QLabel(characterRoleLabel(character.role()));
        role->setFont(theme::interfaceFont(11));
        theme::setTextColour(*role, theme::kHint);
        titles->addWidget(role);
        head->addLayout(titles, 1);
        column->addLayout(head);
        column->addSpacing(12);

        auto *body = new MorvaneElidedLabel(characterCanvasBody(character), 4);
        body->setObjectName(QStringLiteral("character-canvas-body"));
        body->setFont(theme::interfaceFont(12));
        column->addWidget(body);
        column->addSpacing(11);

        auto *metrics = new QWidget;
        auto *flow = new FlowLayout(12, 5, metrics);
        flow->setContentsMargins(0, 0, 0, 0);
        // Counts confirmed facts alone: with five facts of which two are confirmed, the card shows
        // "2 факт.".
        const auto confirmed = std::count_if(character.facts().begin(), character.facts().end(),
            [](const CharacterFact &fact) { return fact.certainty() == FactCertainty::confirmed; });
        // The abbreviated words stay the same for any number, so no Russian plural form has to be
        // chosen here.
        flow->addWidget(metric(QStringLiteral("quote"),
            QString::number(mentionCount) + QStringLiteral(" упом."),
            QStringLiteral("character-canvas-mentions")));
        flow->addWidget(metric(icons::kCheckCircle,
            QString::number(confirmed) + QStringLiteral(" факт."),
            QStringLiteral("character-canvas-facts")));
        // Mentions and facts are shown even at zero, whereas the aliases entry appears only when
        // there is at least one.
        if (!character.aliases().isEmpty()) {
            flow->addWidget(metric(QStringLiteral("characters"),
                QString::number(character.aliases().size()) + QStringLiteral(" псевд."),
                QStringLiteral("character-canvas-aliases")));
        }
        column->addWidget(metrics);
        column->addSpacing(13);

        auto *open = new QPushButton(QStringLiteral("Открыть персонажа"));
        open->setObjectName(QStringLiteral("character-canvas-open"));
        open->setLayoutDirection(Qt::RightToLeft);
        open->setIcon(QIcon(morvaneIconPixmap(
            icons::kArrowRight, theme::kLinkText, 14, open->devicePixelRatioF())));
        theme::applyButtonLook(*open, theme::ButtonLook::text);
        // The value true is what the returned future yields as its answer. With the button as
        // context, the connection ends when the button does.
        QObject::connect(open, &QPushButton::clicked, open, [open] { closeMorvaneCard(open, true); });
        // Absolute: the button runs right to left to put its arrow after the label.
        column->addWidget(open, 0, Qt::AlignRight | Qt::AlignAbsolute);
        return card;
    };
    // An empty QVariant converts to false, so a card closed without a value reads as dismissed.
    return deliveredTo(context, showMorvaneAnchoredCard(context, globalPosition, build))
        .andThen([](const QVariant &value) { return value.toBool(); });
}

} // namespace morvane
