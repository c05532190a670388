/*
 * Builds a scrolling page of editors from one character and sends the author's changes to a
 * CharacterEditBuffer as functions from one BookCharacter to the next. Typing is staged under a
 * channel and key; adding, renaming or deleting an own field goes through apply(). Changes come
 * back through setCharacter(): another id rebuilds the page, the same id only syncs the aliases
 * and the rows of own fields. m_customRows ties the two directions together, since it tells which
 * rows can stay. Typed text waiting in a field's channel is flushed before that field is renamed
 * or deleted.
 */
#include "features/characters/presentation/character_overview_tab.h"

#include "core/base/delivered_to.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_theme.h"
#include "features/characters/application/character_id.h"
#include "features/characters/application/characters_service.h"
#include "features/characters/presentation/character_aliases_sheet.h"
#include "features/characters/presentation/character_edit_buffer.h"
#include "features/characters/presentation/widgets/character_actions.h"
#include "features/characters/presentation/widgets/character_sheet_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace morvane {
namespace {

// The fixed dossier fields share this one channel and are told apart by key. An own field gets a
// channel to itself, so it can be flushed alone.
const QString kChannel = QStringLiteral("overview");

// One row of the table that drives build(). The member pointers let a single lambda there serve
// every text field: `read` fetches the starting text, `write` picks the one optional of Changes
// that an edit fills.
struct DossierField
{
    // Serves three times: as the key in the edit buffer, as the key in m_fields and as the tail of
    // the view's object name. It must therefore be unique among the fields, and it is read as
    // Latin-1.
    const char *key;
    QString label;
    QString hint;
    int minLines;
    const QString &(BookCharacter::*read)() const;
    std::optional<QString> BookCharacter::Changes::*write;
};

using C = BookCharacter;
using Ch = BookCharacter::Changes;

// The dossier's text fields by section, in the order they are shown.
const QList<std::pair<QString, QList<DossierField>>> &dossier()
{
    // Built on the first call and kept for the life of the program, so callers can hold references
    // into it.
    static const QList<std::pair<QString, QList<DossierField>>> sections {
        { QStringLiteral("Кто это"),
            {
                { "summary", QStringLiteral("В одном предложении"),
                    QStringLiteral("Кто это для истории?"), 1, &C::summary, &Ch::summary },
                { "description", QStringLiteral("Описание"),
                    QStringLiteral("Что о нём стоит знать до первой сцены?"), 2, &C::description,
                    &Ch::description },
                { "appearance", QStringLiteral("Внешность"),
                    QStringLiteral("Что читатель замечает первым?"), 1, &C::appearance,
                    &Ch::appearance },
                { "personality", QStringLiteral("Характер"),
                    QStringLiteral("Как он ведёт себя, когда трудно?"), 1, &C::personality,
                    &Ch::personality },
            } },
        { QStringLiteral("Что им движет"),
            {
                { "goal", QStringLiteral("Цель"), QStringLiteral("Чего он добивается в этой книге?"),
                    1, &C::goal, &Ch::goal },
                { "motivation", QStringLiteral("Мотивация"),
                    QStringLiteral("Почему это для него важно?"), 1, &C::motivation,
                    &Ch::motivation },
                { "fear", QStringLiteral("Страх"), QStringLiteral("Чего он боится больше всего?"), 1,
                    &C::fear, &Ch::fear },
                { "innerConflict", QStringLiteral("Внутренний конфликт"),
                    QStringLiteral("Что в нём спорит само с собой?"), 1, &C::innerConflict,
                    &Ch::innerConflict },
            } },
        { QStringLiteral("Что скрыто"),
            {
                { "secrets", QStringLiteral("Тайны"), QStringLiteral("О чём он молчит?"), 1,
                    &C::secrets, &Ch::secrets },
                { "currentState", QStringLiteral("Текущее состояние"),
                    QStringLiteral("Где он сейчас, на этой странице?"), 1, &C::currentState,
                    &Ch::currentState },
            } },
    };
    return sections;
}

// Kept out of dossier() because build() puts it in a section of its own below the names. Its edits
// still take the same path as the other text fields.
const DossierField &authorNotesField()
{
    static const DossierField field { "authorNotes", QStringLiteral("Только для вас"),
        QStringLiteral("Что вы держите в голове про этого героя?"), 2, &C::authorNotes,
        &Ch::authorNotes };
    return field;
}

// Returns a copy of the list with `change` applied to the field that has this id; order and the
// other fields stay as they were. An unknown id gives back an equal list, so a late edit of a
// deleted field does not bring it back.
QList<CharacterCustomField> withField(const QList<CharacterCustomField> &fields,
    const QString &id, const std::function<CharacterCustomField(const CharacterCustomField &)> &change)
{
    QList<CharacterCustomField> changed = fields;
    for (CharacterCustomField &field : changed) {
        if (field.id() == id)
            field = change(field);
    }
    return changed;
}

} // namespace

// The tab owns neither the service nor the buffer, yet its handlers use both long after
// construction, so both must outlive it.
CharacterOverviewTab::CharacterOverviewTab(WorkspaceCharactersService *characters,
    const BookCharacter &character, CharacterEditBuffer *buffer, QWidget *parent)
    : CharacterTabPage(QStringLiteral("character-overview-list"), parent)
    , m_characters(characters)
    , m_character(character)
    , m_buffer(buffer)
{
    build();
}

void CharacterOverviewTab::setCharacter(const BookCharacter &character)
{
    // Compared before the assignment below, after which the two ids would be equal.
    const bool other = character.id() != m_character.id();
    m_character = character;
    if (other) {
        build();
        return;
    }
    syncAliases();
    syncCustomFields();
}

// Makes the whole page anew from m_character. The order matters: syncAliases() writes into
// m_aliases, and syncCustomFields() needs m_customBody and m_customHint, so each runs only after
// its widgets exist.
void CharacterOverviewTab::build()
{
    clear();
    // Both maps hold plain pointers to widgets of the previous page. Emptying them keeps field()
    // from returning an old view and syncCustomFields() from taking over an old row.
    m_fields.clear();
    m_customRows.clear();
    QVBoxLayout *column = this->column();
    const auto addDossierField = [this](CharacterSheetSection *section, const DossierField &field) {
        const QString key = QString::fromLatin1(field.key);
        auto *view = new CharacterSheetField(field.label, (m_character.*field.read)(), field.hint,
            [this, key, write = field.write](const QString &text) {
                // The function takes the character as an argument instead of capturing
                // m_character, and fills a single optional. An edit of "goal" thus names only the
                // goal and carries no older copy of the other texts.
                m_buffer->stage(kChannel, key, [write, text](const BookCharacter &character) {
                    BookCharacter::Changes changes;
                    changes.*write = text;
                    return character.copyWith(changes);
                });
            },
            field.minLines);
        view->setObjectName(QStringLiteral("character-field-") + key);
        m_fields.insert(key, view);
        section->addWidget(view);
    };
    for (const auto &[title, fields] : dossier()) {
        auto *section = new CharacterSheetSection(title);
        for (const DossierField &field : fields)
            addDossierField(section, field);
        column->addWidget(section);
        column->addWidget(characterSectionRule());
    }

    auto *names = new CharacterSheetSection(QStringLiteral("Имена"),
        new CharacterIconAction(icons::kEdit, QStringLiteral("Изменить алиасы"), [this] {
            // What is typed is flushed first, then the character is read again from the service,
            // so the sheet does not start from this tab's copy. If the service no longer knows the
            // id, no sheet opens.
            m_buffer->flush();
            if (const auto current = m_characters->get(m_character.id()))
                showCharacterAliasesSheet(this, m_characters, *current);
        }));
    m_aliases = new QLabel;
    m_aliases->setObjectName(QStringLiteral("character-aliases-text"));
    // Aliases are free text: markup characters in them must appear as typed.
    m_aliases->setTextFormat(Qt::PlainText);
    m_aliases->setWordWrap(true);
    m_aliases->setFont(theme::interfaceFont(12.5));
    names->addWidget(m_aliases);
    column->addWidget(names);
    column->addWidget(characterSectionRule());
    syncAliases();

    auto *notes = new CharacterSheetSection(QStringLiteral("Заметки автора"));
    addDossierField(notes, authorNotesField());
    column->addWidget(notes);
    column->addWidget(characterSectionRule());

    auto *addField = new CharacterIconAction(
        icons::kPlus, QStringLiteral("Добавить свойство"), [this] { addCustomField(); });
    addField->setObjectName(QStringLiteral("character-add-custom-field"));
    auto *own = new CharacterSheetSection(QStringLiteral("Свои свойства"), addField);
    m_customHint = characterHint(QStringLiteral(
        "Например: «род занятий», «что носит с собой», «манера входить в комнату»."));
    own->addWidget(m_customHint);
    auto *customBox = new QWidget;
    m_customBody = new QVBoxLayout(customBox);
    m_customBody->setContentsMargins(0, 0, 0, 0);
    m_customBody->setSpacing(0);
    own->addWidget(customBox);
    column->addWidget(own);
    syncCustomFields();
    finish();
}

void CharacterOverviewTab::syncAliases()
{
    // The label doubles as a hint while there are no aliases, so text and colour are set in both
    // branches; otherwise the hint colour would stay on after the first alias is added.
    const QStringList &aliases = m_character.aliases();
    if (aliases.isEmpty()) {
        m_aliases->setText(QStringLiteral("Падежные формы имени ищутся сами. Добавьте прозвища и "
                                          "исключения, если герой зовётся ещё как-то."));
        theme::setTextColour(*m_aliases, theme::kHint);
    } else {
        m_aliases->setText(aliases.join(QStringLiteral(" · ")));
        theme::setTextColour(*m_aliases, theme::kInk);
    }
}

// Matches the rows to the character's list by id and label. Going from fields a, b to b, c: b's
// row moves over to `kept`, c gets a new row, and a, still in m_customRows after the loop, is
// discarded.
void CharacterOverviewTab::syncCustomFields()
{
    // Rows of fields that stay keep their editors (and what is typed in them).
    QHash<QString, std::pair<QWidget *, QString>> kept;
    // Deleting a layout item does not delete its widget, so this only empties the layout. The rows
    // live on and are added back in the order of the current list.
    while (QLayoutItem *item = m_customBody->takeAt(0))
        delete item;
    for (const CharacterCustomField &field : m_character.customFields()) {
        auto found = m_customRows.find(field.id());
        // A row gets its label when it is made, so a renamed field counts as new and its old row
        // is left over for removal. A changed value alone does not replace the row or its text.
        if (found != m_customRows.end() && found->second == field.label()) {
            kept.insert(field.id(), *found);
            // Erased only after the copy into `kept`, because `found` points into this map.
            m_customRows.erase(found);
        } else {
            kept.insert(field.id(), { customFieldRow(field), field.label() });
        }
        m_customBody->addWidget(kept.value(field.id()).first);
    }
    for (const auto &[row, label] : std::as_const(m_customRows)) {
        // Deletion waits for the event loop, as a button of this very row may have started the
        // change. Hidden at once, the row does not stay on the page until then.
        row->hide();
        row->deleteLater();
    }
    m_customRows = kept;
    m_customHint->setVisible(m_character.customFields().isEmpty());
}

// Builds the editor of one own field with its rename and delete buttons. The handlers capture
// copies of the id and channel, since `field` is a reference that need not last as long as the
// row.
QWidget *CharacterOverviewTab::customFieldRow(const CharacterCustomField &field)
{
    const QString id = field.id();
    const QString channel = QStringLiteral("field-") + id;
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("character-custom-field-") + id);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    auto *view = new CharacterSheetField(field.label(), field.value(), QStringLiteral("Пусто"),
        [this, id, channel](const QString &text) {
            m_buffer->stage(channel, QStringLiteral("value"),
                [id, text](const BookCharacter &character) {
                    // customFields is replaced as a whole, so the new list is derived from the
                    // character passed in. Only the text of this id changes; the label is taken
                    // from that character too, not from the one the row was built with.
                    return character.copyWith({ .customFields = withField(
                                                    character.customFields(), id,
                                                    [&text](const CharacterCustomField &f) {
                                                        return CharacterCustomField(
                                                            f.id(), f.label(), text);
                                                    }) });
                });
        });
    line->addWidget(view, 1);
    line->addSpacing(4);
    auto *actions = new QVBoxLayout;
    actions->setContentsMargins(0, 12, 0, 0);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    auto *rename = new CharacterIconAction(icons::kEdit, QStringLiteral("Переименовать свойство"),
        [this, id] {
            // The label is looked up at the press, from the same map that decides whether a row is
            // kept. If the row is gone from it, the prompt starts empty.
            const auto found = m_customRows.find(id);
            renameCustomField(id, found != m_customRows.end() ? found->second : QString());
        },
        false, 13);
    rename->setObjectName(QStringLiteral("character-custom-field-rename"));
    buttons->addWidget(rename);
    auto *remove = new CharacterIconAction(icons::kTrash, QStringLiteral("Удалить свойство"),
        [this, id, channel] {
            // Waiting text goes out before the field does, so no edit of this id is left staged
            // behind the deletion.
            m_buffer->flushChannel(channel);
            m_buffer->apply([id](const BookCharacter &character) {
                QList<CharacterCustomField> fields = character.customFields();
                fields.removeIf([&id](const CharacterCustomField &f) { return f.id() == id; });
                return character.copyWith({ .customFields = fields });
            });
        },
        true, 13);
    remove->setObjectName(QStringLiteral("character-custom-field-delete"));
    buttons->addWidget(remove);
    actions->addLayout(buttons);
    actions->addStretch(1);
    line->addLayout(actions);
    return row;
}

// Asks for a name and appends a field with that name and an empty value. The answer arrives later,
// so the handler holds a QPointer and does nothing if the tab is gone by then.
void CharacterOverviewTab::addCustomField()
{
    QPointer<CharacterOverviewTab> self(this);
    deliveredTo(this,
        promptForCharacterText(this,
            { .title = QStringLiteral("Новое свойство"),
                .fieldLabel = QStringLiteral("Название"),
                .actionLabel = QStringLiteral("Добавить"),
                .hint = QStringLiteral("Привычка"),
                .subtitle = QStringLiteral("Что ещё нужно помнить об этом персонаже?") }))
        .andThen([self](const std::optional<QString> &label) {
            // No label means the prompt ended without an answer: nothing is added.
            if (!self || !label)
                return;
            const CharacterCustomField field(newCharacterCustomFieldId(), *label, QString());
            self->m_buffer->apply([field](const BookCharacter &character) {
                // Appended to the list as it stands when the change is applied, so fields added
                // while the prompt was open are kept.
                return character.copyWith(
                    { .customFields = character.customFields() + QList { field } });
            });
        });
}

// Renames by id and carries the editor's current text along. With "smokes" stored and "smokes a
// pipe" typed, the field ends up with the new label and "smokes a pipe", which the replacement row
// then shows.
void CharacterOverviewTab::renameCustomField(const QString &fieldId, const QString &label)
{
    QPointer<CharacterOverviewTab> self(this);
    deliveredTo(this,
        promptForCharacterText(this,
            { .title = QStringLiteral("Переименовать свойство"),
                .fieldLabel = QStringLiteral("Название"),
                .actionLabel = QStringLiteral("Сохранить"),
                .initialValue = label }))
        .andThen([self, fieldId](const std::optional<QString> &renamed) {
            if (!self || !renamed)
                return;
            // The value as typed goes with the new name: the row is made anew for it.
            const auto row = self->m_customRows.value(fieldId).first;
            const auto *view = row ? row->findChild<CharacterSheetField *>() : nullptr;
            // Read before the flush and the change below, while the old row is still the one in
            // the map. Without a row it stays empty, and value_or() falls back on the stored
            // value.
            const std::optional<QString> typed
                = view ? std::optional<QString>(view->text()) : std::nullopt;
            self->m_buffer->flushChannel(QStringLiteral("field-") + fieldId);
            self->m_buffer->apply([fieldId, renamed, typed](const BookCharacter &character) {
                return character.copyWith({ .customFields = withField(character.customFields(),
                                                fieldId, [&](const CharacterCustomField &f) {
                                                    return CharacterCustomField(
                                                        f.id(), *renamed, typed.value_or(f.value()));
                                                }) });
            });
        });
}

} // namespace morvane
