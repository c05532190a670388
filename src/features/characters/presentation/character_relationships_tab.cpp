/*
 * Lists the directed links of one character as tiles and lets the author add, turn round or delete
 * them. The tab keeps a copy of the character, while the links and the other characters are read
 * from the service on each rebuild, which runs from the constructor and from setCharacter. Writes
 * go to the service alone: a swap, a delete or an addition leaves the tiles as they are, and the
 * next setCharacter draws the new state. The add sheet hands its fields back as a QVariantMap, so
 * its keys and integer enum values must match what addRelationship reads.
 */
#include "features/characters/presentation/character_relationships_tab.h"

#include "core/base/delivered_to.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_sheet.h"
#include "core/ui/morvane_theme.h"
#include "features/characters/application/character_id.h"
#include "features/characters/application/characters_service.h"
#include "features/characters/presentation/widgets/character_actions.h"
#include "features/characters/presentation/widgets/character_avatar.h"
#include "features/characters/presentation/widgets/character_sheet_field.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace morvane {
namespace {

// The order here is the order in the sheet's list, and relationshipSheet preselects by position:
// index 1 is friendship. Moving entries changes that default.
constexpr RelationshipKind kKinds[] { RelationshipKind::family, RelationshipKind::friendship,
    RelationshipKind::conflict, RelationshipKind::love, RelationshipKind::dependence,
    RelationshipKind::power, RelationshipKind::secret, RelationshipKind::debt,
    RelationshipKind::distrust, RelationshipKind::mentorship, RelationshipKind::custom };
// Index 1, stable, is the sheet's default, so a new first entry would shift it.
constexpr RelationshipState kStates[] { RelationshipState::improving, RelationshipState::stable,
    RelationshipState::deteriorating };

QLabel *plainLabel(const QString &text, double pixelSize, const QColor &colour,
    int weight = QFont::Normal)
{
    return theme::styledLabel(
        text, theme::interfaceFont(pixelSize, weight), colour, theme::LabelWrap::words);
}

QComboBox *sheetDropdown(const QString &key)
{
    auto *box = new QComboBox;
    box->setObjectName(key);
    box->setFixedHeight(34);
    box->setFont(theme::interfaceFont(13));
    return box;
}

// "Скрытая связь — читатель о ней ещё не знает" with a square check box in front.
class HiddenToggle : public QAbstractButton
{
public:
    HiddenToggle()
    {
        setObjectName(QStringLiteral("character-relationship-hidden"));
        setCheckable(true);
        setAccessibleName(QStringLiteral("Скрытая связь"));
        setText(QStringLiteral("Скрытая связь — читатель о ней ещё не знает"));
        setFont(theme::interfaceFont(13));
        setCursor(Qt::PointingHandCursor);
    }
    // The 25 pixels are where paintEvent starts the text, so both numbers must change together: a
    // label 300 pixels wide asks for 325. The minimum height of 20 leaves room for the 16-pixel
    // box when the font is small.
    QSize sizeHint() const override
    {
        return { 25 + fontMetrics().horizontalAdvance(text()), qMax(20, fontMetrics().height()) };
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel offset puts the one-pixel outline on whole pixels. At a height of 20 the
        // top is (20 - 16) / 2 + 0.5 = 2.5, so the stroke covers exactly 16 pixels, from 2 to 18.
        const QRectF box(0.5, (height() - 16) / 2.0 + 0.5, 15, 15);
        painter.setPen(QPen(isChecked() ? theme::kAccent : theme::kBorder, 1));
        painter.setBrush(isChecked() ? theme::kAccent : theme::kPaper);
        painter.drawRoundedRect(box, 4, 4);
        if (isChecked()) {
            // Centres the 12-pixel check in the 16-pixel box with 2 pixels on each side: for a top
            // of 2.5 it is drawn at y = 4.
            painter.drawPixmap(QPoint(2, int(box.top()) + 2),
                morvaneIconPixmap(icons::kCheck, Qt::white, 12, devicePixelRatioF()));
        }
        painter.setPen(theme::kInk);
        painter.drawText(QRectF(25, 0, width() - 25, height()), Qt::AlignVCenter, text());
    }
};

// Builds the sheet for a new link. The candidates must not be empty: without an item the target's
// current data is an invalid QVariant, which would read back as an empty id. addRelationship
// checks this before it opens the sheet.
QWidget *relationshipSheet(const QList<BookCharacter> &candidates)
{
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    QComboBox *target = sheetDropdown(QStringLiteral("character-relationship-target"));
    // The id travels as item data, so two characters with the same name remain distinct choices.
    for (const BookCharacter &candidate : candidates)
        target->addItem(candidate.name(), candidate.id());
    QComboBox *kind = sheetDropdown(QStringLiteral("character-relationship-kind"));
    // The enum is stored as an int because addRelationship casts it back from toInt(); the
    // position in the list plays no part in the result.
    for (const RelationshipKind each : kKinds)
        kind->addItem(relationshipKindLabel(each), int(each));
    kind->setCurrentIndex(1);
    QComboBox *state = sheetDropdown(QStringLiteral("character-relationship-state"));
    for (const RelationshipState each : kStates)
        state->addItem(relationshipStateLabel(each), int(each));
    state->setCurrentIndex(1);
    auto *description = new QLineEdit;
    description->setObjectName(QStringLiteral("character-relationship-description"));
    description->setPlaceholderText(QStringLiteral("Что между ними происходит"));
    auto *hidden = new HiddenToggle;
    column->addWidget(new MorvaneSheetField(QStringLiteral("С кем"), target));
    column->addWidget(new MorvaneSheetField(QStringLiteral("Тип"), kind));
    column->addWidget(new MorvaneSheetField(QStringLiteral("Динамика"), state));
    column->addWidget(new MorvaneSheetField(QStringLiteral("Описание"), description));
    column->addWidget(hidden);

    MorvaneSheetActions::Inputs inputs;
    inputs.primaryLabel = QStringLiteral("Добавить");
    inputs.primaryKey = QStringLiteral("character-relationship-submit");
    auto *actions = new MorvaneSheetActions(inputs);
    // The lambda copies the widget pointers, since the local variables are gone by the time of the
    // click. Using the actions widget as context drops the connection when that widget is
    // destroyed.
    QObject::connect(actions->primaryButton(), &QPushButton::clicked, actions,
        [=] {
            // The keys are a contract with addRelationship: a key it doesn't find reads there as
            // an empty string, 0 or false, with no error. Trimming turns a description of spaces
            // into an empty one, for which tile() adds no line.
            closeMorvaneSheet(actions,
                QVariantMap { { QStringLiteral("target"), target->currentData() },
                    { QStringLiteral("kind"), kind->currentData() },
                    { QStringLiteral("state"), state->currentData() },
                    { QStringLiteral("description"), description->text().trimmed() },
                    { QStringLiteral("hidden"), hidden->isChecked() } });
        });
    return new MorvaneSheet(QStringLiteral("Новая связь"),
        QStringLiteral("Связь направлена: она описывает, как этот герой видит другого."), form,
        actions);
}

} // namespace

// Gives the label for both the sheet's list and the tile. The switch has no default, so compilers
// that check enum switches can point out a kind without a label; a value outside the enum,
// possible after a cast from int, falls through to an empty string.
QString relationshipKindLabel(RelationshipKind kind)
{
    switch (kind) {
    case RelationshipKind::family:
        return QStringLiteral("Семья");
    case RelationshipKind::friendship:
        return QStringLiteral("Дружба");
    case RelationshipKind::conflict:
        return QStringLiteral("Конфликт");
    case RelationshipKind::love:
        return QStringLiteral("Любовь");
    case RelationshipKind::dependence:
        return QStringLiteral("Зависимость");
    case RelationshipKind::power:
        return QStringLiteral("Власть");
    case RelationshipKind::secret:
        return QStringLiteral("Тайна");
    case RelationshipKind::debt:
        return QStringLiteral("Долг");
    case RelationshipKind::distrust:
        return QStringLiteral("Недоверие");
    case RelationshipKind::mentorship:
        return QStringLiteral("Наставничество");
    case RelationshipKind::custom:
        return QStringLiteral("Другое");
    }
    return {};
}

// Lower case because the tile puts the state after the kind, as in "Дружба · стабильна". A value
// outside the enum gives an empty string, as for kinds.
QString relationshipStateLabel(RelationshipState state)
{
    switch (state) {
    case RelationshipState::improving:
        return QStringLiteral("улучшается");
    case RelationshipState::stable:
        return QStringLiteral("стабильна");
    case RelationshipState::deteriorating:
        return QStringLiteral("ухудшается");
    }
    return {};
}

CharacterRelationshipsTab::CharacterRelationshipsTab(
    WorkspaceCharactersService *characters, const BookCharacter &character, QWidget *parent)
    : CharacterTabPage(QStringLiteral("character-relationships-list"), parent)
    , m_characters(characters)
    , m_character(character)
{
    rebuild();
}

// Rebuilds even when the same character is passed again, which is how changed links reach the
// screen.
void CharacterRelationshipsTab::setCharacter(const BookCharacter &character)
{
    m_character = character;
    rebuild();
}

// Clears the page before checking the service, so a tab whose service has been destroyed does not
// go on showing old links. Otherwise it fills one section and ends with finish().
void CharacterRelationshipsTab::rebuild()
{
    clear();
    if (!m_characters)
        return;
    // The list is expected to include this character, so at least two are needed for a link. With
    // one there is no add button, just a hint.
    const bool canAdd = m_characters->list().size() > 1;
    CharacterIconAction *add = nullptr;
    if (canAdd) {
        add = new CharacterIconAction(
            icons::kPlus, QStringLiteral("Добавить связь"), [this] { addRelationship(); });
        add->setObjectName(QStringLiteral("character-add-relationship"));
    }
    auto *section = new CharacterSheetSection(QStringLiteral("Связи"), add);
    QList<CharacterRelationship> mine;
    for (const CharacterRelationship &relationship : m_characters->relationships()) {
        if (relationship.touches(m_character.id()))
            mine.append(relationship);
    }
    // The hint about a second character takes precedence over the links: tiles are built only when
    // the cast has at least two members.
    if (!canAdd) {
        section->addWidget(characterHint(QStringLiteral(
            "Связь нужна двоим. Заведите ещё одного персонажа, и её можно будет описать.")));
    } else if (mine.isEmpty()) {
        section->addWidget(characterHint(QStringLiteral(
            "Связей пока нет. Направленная связь говорит, кто на кого смотрит — и в какую сторону "
            "это меняется.")));
    } else {
        for (const CharacterRelationship &relationship : mine)
            section->addWidget(tile(relationship));
    }
    column()->addWidget(section);
    finish();
}

// Builds one tile as seen from this character. A link from A to B shows B with a right arrow on
// A's tab, and A with a left arrow on B's tab.
QWidget *CharacterRelationshipsTab::tile(const CharacterRelationship &relationship)
{
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("character-relationship-") + relationship.id());
    auto *outer = new QVBoxLayout(holder);
    outer->setContentsMargins(0, 0, 0, 6);
    QWidget *box = characterTile(QStringLiteral("relationship-tile"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 6, 10);
    row->setSpacing(0);

    const bool outgoing = relationship.fromCharacterId() == m_character.id();
    auto *direction = new QLabel;
    direction->setObjectName(outgoing ? QStringLiteral("relationship-outgoing")
                                      : QStringLiteral("relationship-incoming"));
    direction->setPixmap(morvaneIconPixmap(
        outgoing ? icons::kArrowRight : QStringLiteral("arrow-left"), theme::kHint, 14,
        direction->devicePixelRatioF()));
    direction->setContentsMargins(0, 1, 0, 0);
    row->addWidget(direction, 0, Qt::AlignTop);
    row->addSpacing(9);

    const QString otherId
        = outgoing ? relationship.toCharacterId() : relationship.fromCharacterId();
    // The character at the other end may no longer exist. The tile then has no avatar and a fixed
    // name, but keeps both buttons, so such a link can still be deleted.
    const std::optional<BookCharacter> other = m_characters->get(otherId);
    if (other) {
        const auto portrait = other->portrait();
        row->addWidget(new CharacterAvatar(other->name(), other->id(),
                           portrait ? m_characters->imageBytes(portrait->thumbnailPath())
                                    : std::nullopt,
                           22),
            0, Qt::AlignTop);
        row->addSpacing(8);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *name = plainLabel(other ? other->name() : QStringLiteral("Удалённый персонаж"), 12.5,
        theme::kInk, QFont::Bold);
    name->setObjectName(QStringLiteral("relationship-other-name"));
    texts->addWidget(name);
    QStringList meta { relationshipKindLabel(relationship.kind()),
        relationshipStateLabel(relationship.state()) };
    if (relationship.hidden())
        meta.append(QStringLiteral("скрыто"));
    texts->addWidget(plainLabel(meta.join(QStringLiteral(" · ")), 11, theme::kHint));
    if (!relationship.description().isEmpty()) {
        texts->addSpacing(3);
        texts->addWidget(plainLabel(relationship.description(), 12, theme::kInk));
    }
    row->addLayout(texts, 1);
    row->addSpacing(6);
    // The button callbacks outlive this call, while the relationship argument refers to an element
    // of a list local to rebuild(). They therefore hold copies, and a guarded pointer that turns
    // null if the service is destroyed first.
    QPointer<WorkspaceCharactersService> service = m_characters;
    // Exchanges the two ends and keeps the id and creation time, so the update addresses the same
    // link. The copy is fixed when the tile is built: a second click on the same tile writes the
    // same direction again, and turning the link back takes a rebuilt tile.
    const CharacterRelationship swapped(relationship.id(), relationship.toCharacterId(),
        relationship.fromCharacterId(), relationship.kind(), relationship.state(),
        relationship.description(), relationship.hidden(), relationship.createdAt());
    auto *swap = new CharacterIconAction(QStringLiteral("swap"),
        QStringLiteral("Поменять направление"),
        [service, swapped] {
            if (service)
                service->updateRelationship(swapped);
        },
        false, 13);
    swap->setObjectName(QStringLiteral("relationship-swap"));
    row->addWidget(swap, 0, Qt::AlignTop);
    const QString id = relationship.id();
    auto *remove = new CharacterIconAction(icons::kTrash, QStringLiteral("Удалить связь"),
        [service, id] {
            if (service)
                service->deleteRelationship(id);
        },
        true, 13);
    remove->setObjectName(QStringLiteral("relationship-delete"));
    row->addWidget(remove, 0, Qt::AlignTop);
    outer->addWidget(box);
    return holder;
}

// Asks for a new link that starts at this character. Existing links to the same target are not
// checked here.
void CharacterRelationshipsTab::addRelationship()
{
    if (!m_characters)
        return;
    QList<BookCharacter> candidates = m_characters->list();
    const QString id = m_character.id();
    // Leaves this character out, so that the sheet can't offer a link to itself.
    candidates.removeIf([&id](const BookCharacter &c) { return c.id() == id; });
    // The add button dates from the last rebuild, and the cast may have shrunk since then.
    if (candidates.isEmpty())
        return;
    // The answer comes later, so the continuation uses the guarded service and the id taken at the
    // click. If the tab is given another character meanwhile, the link still starts at the one it
    // was opened for.
    QPointer<WorkspaceCharactersService> service = m_characters;
    deliveredTo(this,
        showMorvaneSheet(
            this, [candidates] { return relationshipSheet(candidates); }, 480))
        .andThen([service, id](const QVariant &value) {
            // Going on needs a map from the submit button; any other result, such as an empty
            // QVariant, adds nothing.
            if (!service || value.typeId() != QMetaType::QVariantMap)
                return;
            const QVariantMap chosen = value.toMap();
            // The id and the time are made on submission, not when the sheet opens. With the lists
            // untouched, the casts give friendship and stable.
            service->addRelationship(CharacterRelationship(newRelationshipId(), id,
                chosen.value(QStringLiteral("target")).toString(),
                RelationshipKind(chosen.value(QStringLiteral("kind")).toInt()),
                RelationshipState(chosen.value(QStringLiteral("state")).toInt()),
                chosen.value(QStringLiteral("description")).toString(),
                chosen.value(QStringLiteral("hidden")).toBool(), UtcTime::now()));
        });
}

} // namespace morvane
