/*
 * Shows the sheet in which the author edits a character's aliases. The body works on its own list,
 * copied from the character when the sheet is built. Removing a chip and adding a name both take
 * the same path: change the list, hand it to the service, then redraw the chips from the list. The
 * service is held by a guarded pointer, and so is the body while a prompt is open, since either
 * may go before an answer comes.
 */
#include "features/characters/presentation/character_aliases_sheet.h"

#include "core/base/delivered_to.h"
#include "core/ui/flow_layout.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_panel_header.h"
#include "core/ui/morvane_sheet.h"
#include "core/ui/morvane_theme.h"
#include "features/characters/application/characters_service.h"
#include "features/characters/presentation/widgets/character_actions.h"
#include "features/characters/presentation/widgets/character_chip.h"
#include "features/characters/presentation/widgets/character_tab_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace morvane {
namespace {

class AliasesBody : public QWidget
{
public:
    AliasesBody(WorkspaceCharactersService *characters, const BookCharacter &character)
        : m_characters(characters)
        , m_characterId(character.id())
        , m_aliases(character.aliases())
        , m_chips(new QWidget)
    {
        setObjectName(QStringLiteral("character-aliases-body"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(18);
        m_empty = characterHint(QStringLiteral("Пока ничего. Имя и его падежи всё равно находятся."), 13);
        m_empty->setObjectName(QStringLiteral("character-aliases-empty"));
        // Starts again from a default palette, so the colour set next does not build on the one
        // the hint came with.
        m_empty->setPalette(QPalette());
        theme::setTextColour(*m_empty, theme::kSecondaryText);
        column->addWidget(m_empty);
        m_flow = new FlowLayout(6, 6, m_chips);
        m_flow->setContentsMargins(0, 0, 0, 0);
        column->addWidget(m_chips);

        auto *row = new QHBoxLayout;
        auto *addButton = new QPushButton(QStringLiteral("Добавить алиас"));
        addButton->setObjectName(QStringLiteral("character-alias-add"));
        addButton->setIcon(QIcon(
            morvaneIconPixmap(icons::kPlus, theme::kLinkText, 13, addButton->devicePixelRatioF())));
        theme::applyButtonLook(*addButton, theme::ButtonLook::outlined);
        row->addWidget(addButton);
        row->addStretch(1);
        auto *done = new QPushButton(QStringLiteral("Готово"));
        done->setObjectName(QStringLiteral("character-aliases-done"));
        theme::applyButtonLook(*done, theme::ButtonLook::sheetPrimary);
        row->addWidget(done);
        column->addLayout(row);
        connect(addButton, &QPushButton::clicked, this, [this] { add(); });
        connect(done, &QPushButton::clicked, this, [this] { closeMorvaneSheet(this); });
        // Must come last: it uses the flow layout and the empty hint created above.
        rebuild();
    }

private:
    // Redraws all chips rather than one, because each chip's callback holds its index in the list.
    // After index 0 of three aliases is removed, the alias at 1 moves to 0 and needs a chip that
    // captured 0.
    void rebuild()
    {
        clearSectionList(*m_flow);
        for (int i = 0; i < m_aliases.size(); ++i) {
            const QString alias = m_aliases[i];
            auto *chip = new CharacterChip(alias,
                QStringLiteral("Убрать «") + alias + QStringLiteral("»"), [this, i] {
                    m_aliases.removeAt(i);
                    store();
                    rebuild();
                });
            // Index and text together form the name: the first chip for "Лис" is "alias-0-Лис".
            chip->setObjectName(QStringLiteral("alias-%1-%2").arg(i).arg(alias));
            m_flow->addWidget(chip);
        }
        // The hint and the chips exclude each other, so exactly one of them is shown.
        m_empty->setVisible(m_aliases.isEmpty());
        m_chips->setVisible(!m_aliases.isEmpty());
    }

    void add()
    {
        // The answer arrives after this method has returned, when the sheet may already be closed;
        // the pointer is then null and the answer is dropped.
        QPointer<AliasesBody> self(this);
        deliveredTo(this,
            promptForCharacterText(this,
                { .title = QStringLiteral("Новое имя"),
                    .fieldLabel = QStringLiteral("Имя"),
                    .actionLabel = QStringLiteral("Добавить"),
                    .hint = QStringLiteral("фонарщик"),
                    .subtitle
                    = QStringLiteral("Прозвище, титул или форма, которую поиск не угадает сам.") }))
            .andThen([self](const std::optional<QString> &alias) {
                // No value means the prompt gave no name. The duplicate test is exact and
                // case-sensitive: with "Лис" in the list, a second "Лис" is ignored but "лис" is
                // added.
                if (!self || !alias || self->m_aliases.contains(*alias))
                    return;
                self->m_aliases.append(*alias);
                self->store();
                self->rebuild();
            });
    }

    void store()
    {
        if (!m_characters)
            return;
        // Takes the service's current character and replaces its aliases alone, so changes made to
        // other fields since the sheet opened are kept. If the character no longer exists, nothing
        // is stored.
        if (const auto current = m_characters->get(m_characterId))
            m_characters->update(current->copyWith({ .aliases = m_aliases }));
    }

    QPointer<WorkspaceCharactersService> m_characters;
    QString m_characterId;
    QStringList m_aliases;
    QWidget *m_chips;
    FlowLayout *m_flow = nullptr;
    QLabel *m_empty = nullptr;
};

} // namespace

QFuture<void> showCharacterAliasesSheet(
    QWidget *context, WorkspaceCharactersService *characters, const BookCharacter &character)
{
    // Captures the character by value, so the builder does not depend on the caller's reference.
    // The sheet gets no actions row, as the body brings its own "Готово".
    const auto build = [characters, character]() -> QWidget * {
        return new MorvaneSheet(
            QStringLiteral("Как ещё зовут «") + character.name() + QStringLiteral("»"),
            QStringLiteral("Русские падежные формы имени ищутся сами. Здесь — прозвища и "
                           "исключения."),
            new AliasesBody(characters, character), nullptr);
    };
    // The closing value is dropped, because the edits are already stored by then; the caller
    // learns just that the sheet has ended.
    return QFuture<void>(showMorvaneSheet(context, build));
}

} // namespace morvane
