/*
 * Wraps a line edit in a margin-free row and passes its whole text to a callback on every change.
 * An owner may write the reported value straight back through setText: equal text is skipped
 * there, so the caret stays where the user is typing and no loop starts.
 */
#include "features/characters/presentation/widgets/character_search_field.h"

#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_theme.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>

namespace morvane {

CharacterSearchField::CharacterSearchField(
    const QString &text, std::function<void(const QString &)> onChanged, QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(text))
    , m_onChanged(std::move(onChanged))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_edit->setObjectName(QStringLiteral("character-search-field"));
    m_edit->setPlaceholderText(QStringLiteral("Поиск по имени или алиасу"));
    m_edit->setClearButtonEnabled(true);
    m_edit->setFont(theme::interfaceFont(13));
    m_edit->setFixedHeight(30);
    m_edit->addAction(
        QIcon(morvaneIconPixmap(QStringLiteral("search"), theme::kHint, 14, devicePixelRatioF())),
        QLineEdit::LeadingPosition);
    m_edit->setTextMargins(4, 0, 0, 0);
    row->addWidget(m_edit);
    // Unlike textEdited, textChanged also fires for changes made from code, so a new value given
    // to setText is reported through the same callback.
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &value) {
        if (m_onChanged)
            m_onChanged(value);
    });
}

void CharacterSearchField::setText(const QString &text)
{
    if (m_edit->text() == text)
        return;
    m_edit->setText(text);
    m_edit->setCursorPosition(int(text.size()));
}

} // namespace morvane
