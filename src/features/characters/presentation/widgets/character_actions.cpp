/*
 * Provides the icon button of the character screens and two modal questions, one for a text and
 * one for a deletion. Both questions hand showMorvaneSheet a builder for the sheet, and the
 * sheet's closing value comes back as a QVariant that each turns into its own result. Any value of
 * another kind, as when the sheet is dismissed, becomes "no answer" or false.
 */
#include "features/characters/presentation/widgets/character_actions.h"

#include "core/base/delivered_to.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_sheet.h"
#include "core/ui/morvane_theme.h"
#include "core/ui/morvane_tooltip.h"
#include "features/characters/presentation/widgets/character_palette.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPainter>
#include <QPushButton>

namespace morvane {

// A button of fixed size that paints itself. As it shows no text, the label serves as both tooltip
// and accessible name.
CharacterIconAction::CharacterIconAction(const QString &icon, const QString &label,
    std::function<void()> onTap, bool destructive, int iconSize, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_destructive(destructive)
    , m_iconSize(iconSize)
{
    setFixedSize(28, 28);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the button when the pointer enters or leaves; paintEvent reads underMouse()
    // and would otherwise keep a stale look.
    setAttribute(Qt::WA_Hover);
    setAccessibleName(label);
    attachMorvaneTooltip(this, label, Qt::AlignBottom | Qt::AlignHCenter,
        Qt::AlignTop | Qt::AlignHCenter);
    // An empty callback is not connected, since calling an empty std::function throws.
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, std::move(onTap));
}

void CharacterIconAction::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool hovered = underMouse();
    if (hovered) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(characters::kLightHover);
        painter.drawRoundedRect(QRectF(rect()), 9, 9);
    }
    // A destructive action looks like the others at rest and shows the danger colour only under
    // the pointer.
    QColor colour = theme::kHint;
    if (hovered)
        colour = m_destructive ? theme::kDanger : theme::kInk;
    const QPixmap glyph = morvaneIconPixmap(m_icon, colour, m_iconSize, devicePixelRatioF());
    // Centres the glyph in whole pixels: a 15 px icon in a 28 px button starts at (28 - 15) / 2 =
    // 6.
    const QPoint corner((width() - m_iconSize) / 2, (height() - m_iconSize) / 2);
    painter.drawPixmap(corner, glyph);
}

QFuture<std::optional<QString>> promptForCharacterText(
    QWidget *context, const CharacterTextPrompt &prompt)
{
    // The prompt is captured by value, so the builder does not depend on how long the caller's
    // object lives.
    const auto build = [prompt]() -> QWidget * {
        QWidget *field = nullptr;
        // Hides which of the two editors is in use, so the submit and enabling code below is
        // written once.
        std::function<QString()> read;
        if (prompt.maxLines > 1) {
            // As tall as the most lines the answer may have.
            auto *edit = new QPlainTextEdit(prompt.initialValue);
            edit->setPlaceholderText(prompt.hint);
            // Tab moves on to the buttons instead of typing a tab character.
            edit->setTabChangesFocus(true);
            edit->setStyleSheet(QStringLiteral(
                "QPlainTextEdit { background-color: %1; color: %2; border: 1px solid %3;"
                " border-radius: 7px; padding: 3px 5px; }"
                "QPlainTextEdit:focus { border-color: %4; }")
                                    .arg(theme::kPaper.name(), theme::kInk.name(),
                                        theme::kBorder.name(), theme::kAccent.name()));
            // With 4 lines and a line spacing of 18 px the field is 4 * 18 + 20 = 92 px high;
            // longer text scrolls.
            edit->setFixedHeight(prompt.maxLines * edit->fontMetrics().lineSpacing() + 20);
            field = edit;
            read = [edit] { return edit->toPlainText(); };
        } else {
            auto *edit = new QLineEdit(prompt.initialValue);
            edit->setPlaceholderText(prompt.hint);
            field = edit;
            read = [edit] { return edit->text(); };
        }
        field->setObjectName(QStringLiteral("character-text-prompt-field"));

        MorvaneSheetActions::Inputs inputs;
        inputs.primaryLabel = prompt.actionLabel;
        inputs.primaryKey = QStringLiteral("character-text-prompt-submit");
        // Set by hand because the initial text is already in the field before textChanged is
        // connected. A rename thus starts enabled, a blank prompt disabled.
        inputs.primaryEnabled = !prompt.initialValue.trimmed().isEmpty();
        auto *actions = new MorvaneSheetActions(inputs);
        QObject::connect(actions->primaryButton(), &QPushButton::clicked, actions,
            [actions, read] {
                // Trimmed and checked again here, so an empty answer can never close the sheet.
                const QString text = read().trimmed();
                if (!text.isEmpty())
                    closeMorvaneSheet(actions, text);
            });
        const auto sync = [actions, read] {
            actions->setPrimaryEnabled(!read().trimmed().isEmpty());
        };
        // The two textChanged signals belong to unrelated classes, so the field is cast back to
        // its own type to connect.
        if (auto *line = qobject_cast<QLineEdit *>(field))
            QObject::connect(line, &QLineEdit::textChanged, actions, sync);
        else if (auto *text = qobject_cast<QPlainTextEdit *>(field))
            QObject::connect(text, &QPlainTextEdit::textChanged, actions, sync);
        return new MorvaneSheet(prompt.title, prompt.subtitle.value_or(QString()),
            new MorvaneSheetField(prompt.fieldLabel, field), actions);
    };
    return deliveredTo(context, showMorvaneSheet(context, build)).andThen([](const QVariant &value) {
        // The type is checked first because toString() on an empty QVariant gives an empty string,
        // which would pass for an answer.
        if (value.typeId() != QMetaType::QString)
            return std::optional<QString>();
        return std::optional<QString>(value.toString());
    });
}

// The caller chooses only the title; the body always speaks of deleting a character's dossier, so
// this question suits no other action.
QFuture<bool> confirmCharacterAction(QWidget *context, const QString &title)
{
    const auto build = [title]() -> QWidget * {
        auto *actions = confirmingSheetActions(
            QStringLiteral("Удалить"), QStringLiteral("character-confirm-submit"), true);
        return new MorvaneSheet(title,
            QStringLiteral("Досье, связи и факты будут удалены. Текст рукописи не меняется."),
            nullptr, actions);
    };
    return deliveredTo(context, showMorvaneSheet(context, build)).andThen([](const QVariant &value) {
        // An invalid QVariant converts to false, so dismissing the sheet never confirms.
        return value.toBool();
    });
}

} // namespace morvane
