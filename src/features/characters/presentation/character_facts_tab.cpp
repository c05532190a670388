/*
 * Builds the facts tab as two sections, confirmed facts with a delete action and candidates with
 * confirm and ignore actions. Each setCharacter() stores a copy of the character and rebuilds the
 * whole column from it. The buttons don't touch that copy: they call the service with the ids they
 * captured, so the tab shows a change once it is given the changed character.
 */
#include "features/characters/presentation/character_facts_tab.h"

#include "core/base/delivered_to.h"
#include "core/ui/morvane_elided_label.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_theme.h"
#include "features/characters/application/character_id.h"
#include "features/characters/application/characters_service.h"
#include "features/characters/presentation/widgets/character_actions.h"
#include "features/characters/presentation/widgets/character_sheet_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace morvane {
namespace {

// One button on a fact's tile. The defaults suit an ordinary action; the delete action sets
// destructive, and the two candidate actions raise the icon size to 14.
struct FactAction
{
    QString icon;
    QString label;
    std::function<void()> onTap;
    bool destructive = false;
    int iconSize = 13;
};

// The holder's bottom margin of 6 pixels is the gap between neighbouring tiles, so it comes and
// goes with the tile. The holder also carries the fact's id in its object name.
QWidget *factTile(const CharacterFact &fact, const QList<FactAction> &actions)
{
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("character-fact-") + fact.id());
    auto *outer = new QVBoxLayout(holder);
    outer->setContentsMargins(0, 0, 0, 6);
    QWidget *tile = characterTile(QStringLiteral("fact-tile"));
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 9, 6, 9);
    row->setSpacing(4);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *statement = new QLabel(fact.statement());
    statement->setObjectName(QStringLiteral("character-fact-statement"));
    // A statement is free text, and automatic detection could take something like a tag in it for
    // rich text.
    statement->setTextFormat(Qt::PlainText);
    statement->setWordWrap(true);
    statement->setFont(theme::interfaceFont(12.5));
    texts->addWidget(statement);
    if (fact.originSnippet() && !fact.originSnippet()->isEmpty()) {
        auto *snippet = new MorvaneElidedLabel(*fact.originSnippet(), 2);
        snippet->setFont(theme::interfaceFont(11));
        snippet->setColour(theme::kSecondaryText);
        texts->addWidget(snippet);
    }
    // The texts take all the spare width, and the buttons stay at the top when a long statement
    // wraps.
    row->addLayout(texts, 1);
    for (const FactAction &action : actions) {
        row->addWidget(new CharacterIconAction(
                           action.icon, action.label, action.onTap, action.destructive,
                           action.iconSize),
            0, Qt::AlignTop);
    }
    outer->addWidget(tile);
    return holder;
}

} // namespace

CharacterFactsTab::CharacterFactsTab(
    WorkspaceCharactersService *characters, const BookCharacter &character, QWidget *parent)
    : CharacterTabPage(QStringLiteral("character-facts-list"), parent)
    , m_characters(characters)
    , m_character(character)
{
    rebuild();
}

void CharacterFactsTab::setCharacter(const BookCharacter &character)
{
    m_character = character;
    rebuild();
}

// The sections are filled before they go into the column, and finish() comes after the last of
// them. Facts are sorted by certainty in one pass that keeps their order.
void CharacterFactsTab::rebuild()
{
    clear();
    const BookCharacter &character = m_character;
    const QString id = character.id();
    auto *confirmed = new CharacterSheetSection(QStringLiteral("Подтверждено"),
        new CharacterIconAction(icons::kPlus, QStringLiteral("Добавить факт"), [this] { addFact(); }));
    auto *candidates = new CharacterSheetSection(QStringLiteral("Кандидаты из рукописи"),
        new CharacterIconAction(icons::kRefresh, QStringLiteral("Пересканировать рукопись"), [this] {
            if (m_characters)
                m_characters->rescan();
        }));
    int confirmedCount = 0;
    int candidateCount = 0;
    // The callbacks hold a guarded pointer and copies of the ids, not the fact itself: the loop's
    // reference ends with the pass, and m_character is replaced by the next setCharacter().
    QPointer<WorkspaceCharactersService> service = m_characters;
    for (const CharacterFact &fact : character.facts()) {
        const QString factId = fact.id();
        if (fact.certainty() == FactCertainty::confirmed) {
            ++confirmedCount;
            confirmed->addWidget(factTile(fact,
                { { icons::kTrash, QStringLiteral("Удалить факт"),
                    [service, id, factId] {
                        if (service)
                            service->deleteFact(id, factId);
                    },
                    true } }));
        } else if (fact.certainty() == FactCertainty::candidate) {
            ++candidateCount;
            candidates->addWidget(factTile(fact,
                { { icons::kCheck, QStringLiteral("Подтвердить"),
                      [service, id, factId] {
                          if (service)
                              service->confirmFact(id, factId);
                      },
                      false, 14 },
                    { icons::kCircleSlash, QStringLiteral("Игнорировать"),
                        [service, id, factId] {
                            if (service)
                                service->ignoreFact(id, factId);
                        },
                        false, 14 } }));
        }
    }
    // Each section has its own count, so an empty one explains itself even when the other has
    // tiles.
    if (confirmedCount == 0) {
        confirmed->addWidget(characterHint(QStringLiteral(
            "Опорные факты — то, с чем дальше нельзя спорить: возраст, увечье, обещание. Агент "
            "сверяется с ними при правках.")));
    }
    if (candidateCount == 0)
        candidates->addWidget(characterHint(QStringLiteral("Агент пока не предложил новых фактов.")));
    column()->addWidget(confirmed);
    column()->addSpacing(10);
    column()->addWidget(candidates);
    finish();
}

// The prompt answers later, and by then the tab may show another character. The id is taken when
// the prompt opens, so the fact goes to the character it was written for.
void CharacterFactsTab::addFact()
{
    QPointer<CharacterFactsTab> self(this);
    const QString id = m_character.id();
    QPointer<WorkspaceCharactersService> service = m_characters;
    deliveredTo(this,
        promptForCharacterText(this,
            { .title = QStringLiteral("Новый факт"),
                .fieldLabel = QStringLiteral("Факт"),
                .actionLabel = QStringLiteral("Добавить"),
                .hint = QStringLiteral("Боится высоты"),
                .maxLines = 3,
                .subtitle = QStringLiteral("Одно утверждение, которое дальше нельзя нарушить.") }))
        .andThen([service, id](const std::optional<QString> &statement) {
            // No value means that no text came back, and then nothing is added.
            if (!service || !statement)
                return;
            // A fact typed here is confirmed from the start and doesn't pass through the
            // candidates.
            service->addFact(id, CharacterFact(newFactId(), id, *statement, FactSource::author,
                                     FactCertainty::confirmed, UtcTime::now()));
        });
}

} // namespace morvane
