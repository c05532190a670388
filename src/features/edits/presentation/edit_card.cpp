/*
 * Builds the floating card of one proposal and reports the author's choice as a future. The
 * constructor stacks the title, the diff, an optional reason and the two buttons, while
 * `paintEvent` draws the paper behind them. A button closes the card with its outcome packed as an
 * integer in a QVariant, and `showEditCard` unpacks it, reading an invalid QVariant as no choice.
 */
#include "features/edits/presentation/edit_card.h"

#include "core/base/delivered_to.h"
#include "core/ui/morvane_anchored_card.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_shadow.h"
#include "core/ui/morvane_theme.h"
#include "features/edits/presentation/edit_diff_view.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace morvane {
namespace {

constexpr int kButtonHeight = 28;

// The button is created without a parent; adding it to the card's layout gives it one, and with it
// an owner.
QPushButton *choice(const QString &text, const QString &key, theme::ButtonLook look)
{
    auto *button = new QPushButton(text);
    button->setObjectName(key);
    button->setCursor(Qt::PointingHandCursor);
    theme::applyButtonLook(*button, look, kButtonHeight);
    return button;
}

} // namespace

QString EditCard::kindLabel(BookEditKind kind)
{
    // There is no default label, so a compiler can warn about a kind that is added but not
    // handled. An append leaves the switch and takes the label after it.
    switch (kind) {
    case BookEditKind::insert:
        return QStringLiteral("Добавление");
    case BookEditKind::replace:
        return QStringLiteral("Замена");
    case BookEditKind::delete_:
        return QStringLiteral("Удаление");
    case BookEditKind::append:
        break;
    }
    return QStringLiteral("Новый текст");
}

EditCard::EditCard(const BookEdit &edit, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("edit-card"));
    setFixedWidth(kWidth);
    // Lets whatever lies behind the card show at the corners, outside the rounded rectangle that
    // `paintEvent` draws.
    setAttribute(Qt::WA_TranslucentBackground);
    castFloatingCardShadow(*this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(7);
    auto *glyph = new QLabel;
    glyph->setPixmap(morvaneIconPixmap(icons::kEdit, theme::kAccent, 14, devicePixelRatioF()));
    header->addWidget(glyph);
    auto *title = new QLabel(QStringLiteral("Корректировка · ") + kindLabel(edit.kind()));
    title->setObjectName(QStringLiteral("edit-card-title"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(theme::interfaceFont(theme::pointsToPixels(12), QFont::ExtraBold));
    QPalette ink = title->palette();
    ink.setColor(QPalette::WindowText, theme::kInk);
    title->setPalette(ink);
    header->addWidget(title, 1);
    column->addLayout(header);

    column->addSpacing(9);
    column->addWidget(new EditDiffView(edit));

    // A reason of nothing but whitespace adds neither the label nor the gap above it. Otherwise
    // the text is shown untrimmed.
    if (!edit.reason().trimmed().isEmpty()) {
        column->addSpacing(8);
        auto *reason = new QLabel(edit.reason());
        reason->setObjectName(QStringLiteral("edit-card-reason"));
        // By default QLabel guesses the format, so a reason containing tags could be rendered as
        // rich text instead of being shown literally.
        reason->setTextFormat(Qt::PlainText);
        reason->setWordWrap(true);
        reason->setFont(theme::interfaceFont(theme::pointsToPixels(11.5)));
        QPalette grey = reason->palette();
        grey.setColor(QPalette::WindowText, theme::kSecondaryText);
        reason->setPalette(grey);
        column->addWidget(reason);
    }

    column->addSpacing(11);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    QPushButton *reject
        = choice(QStringLiteral("Отклонить"), QStringLiteral("edit-card-reject"), theme::ButtonLook::ghost);
    // setStyleSheet replaces the whole sheet, so the colour rule is appended to the text already
    // there. Coming last, it wins over an earlier rule of equal specificity.
    reject->setStyleSheet(reject->styleSheet()
                          + QStringLiteral(" QPushButton { color: %1; }").arg(theme::kDanger.name()));
    QPushButton *accept
        = choice(QStringLiteral("Принять"), QStringLiteral("edit-card-accept"), theme::ButtonLook::filled);
    // The outcome travels as an int, and `showEditCard` must read the same type. Accepted is 0 and
    // rejected is 1; the 0 is still a valid QVariant, so accepting is not mistaken for a
    // dismissal.
    connect(reject, &QPushButton::clicked, this,
            [this] { closeMorvaneCard(this, QVariant::fromValue(int(EditCardOutcome::rejected))); });
    connect(accept, &QPushButton::clicked, this,
            [this] { closeMorvaneCard(this, QVariant::fromValue(int(EditCardOutcome::accepted))); });
    actions->addWidget(reject);
    actions->addStretch(1);
    actions->addWidget(accept);
    column->addLayout(actions);
}

void EditCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme::kBorder, 1));
    painter.setBrush(theme::kPaper);
    // A pen one pixel wide is centred on the outline. Moving the edges in by half a pixel puts the
    // left border on 0 to 1 and, at width 340, the right one on 339 to 340, so neither is clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

QFuture<std::optional<EditCardOutcome>> showEditCard(QWidget *context, const BookEdit &edit,
                                                     QPoint anchor)
{
    // The card's answer is settled on the window thread: read it there, for the opener, or for
    // the program when no one opened it.
    QObject *reader = context ? static_cast<QObject *>(context) : qApp;
    // The proposal is captured by value, so building the card does not depend on how long the
    // caller's reference lives.
    return deliveredTo(reader, showMorvaneAnchoredCard(context, anchor, [edit] {
        return new EditCard(edit);
    })).andThen([](const QVariant &value) -> std::optional<EditCardOutcome> {
        if (!value.isValid())
            return std::nullopt;
        return EditCardOutcome(value.toInt());
    });
}

} // namespace morvane
