/*
 * Shows the form for a new character and yields the character it created. The form and the row of
 * actions are built separately and joined by attach(), after which the name field and the saving
 * flag decide whether the primary button is enabled. A successful creation closes the sheet with
 * the new id, and the caller's future looks that id up in the service. A failed one leaves the
 * sheet open with its text in place.
 */
#include "features/characters/presentation/character_create_sheet.h"

#include "core/base/delivered_to.h"
#include "core/ui/morvane_sheet.h"
#include "core/ui/morvane_theme.h"
#include "features/characters/application/characters_service.h"
#include "features/characters/presentation/widgets/character_role_picker.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace morvane {
namespace {

class CreateForm : public QWidget
{
public:
    CreateForm(WorkspaceCharactersService *characters)
        : m_characters(characters)
        , m_name(new QLineEdit)
        , m_role(new QComboBox)
        , m_summary(new QLineEdit)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(16);
        m_name->setObjectName(QStringLiteral("character-create-name"));
        m_name->setPlaceholderText(QStringLiteral("Захар"));
        m_role->setObjectName(QStringLiteral("character-create-role"));
        m_role->setFixedHeight(34);
        // Each item carries its role as data, and save() reads that back, so the order of display
        // is independent of the enum's values.
        for (const CharacterRole role : characterRolesInOrder())
            m_role->addItem(characterRoleLabel(role), int(role));
        // The index is the role's position in the displayed order, not its enum value.
        m_role->setCurrentIndex(int(characterRolesInOrder().indexOf(CharacterRole::supporting)));
        m_summary->setObjectName(QStringLiteral("character-create-summary"));
        m_summary->setPlaceholderText(QStringLiteral("Одно предложение о роли в истории"));
        column->addWidget(new MorvaneSheetField(QStringLiteral("Имя"), m_name));
        column->addWidget(new MorvaneSheetField(QStringLiteral("Роль"), m_role));
        column->addWidget(new MorvaneSheetField(QStringLiteral("Краткое описание"), m_summary));
    }

    // Must be called before the form is used, because sync() dereferences the actions. The pointer
    // is therefore set first, then the signals are connected, and the last call disables the
    // button for the still empty name.
    void attach(MorvaneSheetActions *actions)
    {
        m_actions = actions;
        connect(m_name, &QLineEdit::textChanged, this, [this] { sync(); });
        connect(actions->primaryButton(), &QPushButton::clicked, this, [this] { save(); });
        sync();
    }

private:
    void sync()
    {
        // A name of spaces alone counts as empty, just as in save().
        m_actions->setPrimaryEnabled(!m_name->text().trimmed().isEmpty() && !m_saving);
    }

    void save()
    {
        const QString name = m_name->text().trimmed();
        // Checked again here, so that a second click during a pending creation cannot make a
        // second character.
        if (name.isEmpty() || m_saving || !m_characters)
            return;
        m_saving = true;
        sync();
        QPointer<CreateForm> self(this);
        deliveredTo(this,
            m_characters->create(
                name, CharacterRole(m_role->currentData().toInt()), m_summary->text().trimmed()))
            .andThen(
                [self](const BookCharacter &character) {
                    // The id goes out as a QString, the type by which showCharacterCreateSheet()
                    // recognises success.
                    if (self)
                        closeMorvaneSheet(self, QVariant::fromValue(character.id()));
                })
            .ifFailed([self] {
                if (!self)
                    return;
                // Frees the form for another try; without this the button would stay disabled
                // after one failure.
                self->m_saving = false;
                self->sync();
            });
    }

    QPointer<WorkspaceCharactersService> m_characters;
    QLineEdit *m_name;
    QComboBox *m_role;
    QLineEdit *m_summary;
    MorvaneSheetActions *m_actions = nullptr;
    bool m_saving = false;
};

} // namespace

QFuture<std::optional<BookCharacter>> showCharacterCreateSheet(
    QWidget *context, WorkspaceCharactersService *characters)
{
    const auto build = [characters]() -> QWidget * {
        auto *form = new CreateForm(characters);
        MorvaneSheetActions::Inputs inputs;
        inputs.primaryLabel = QStringLiteral("Создать");
        inputs.primaryKey = QStringLiteral("character-create-submit");
        auto *actions = new MorvaneSheetActions(inputs);
        form->attach(actions);
        return new MorvaneSheet(QStringLiteral("Новый персонаж"),
            QStringLiteral("Имя можно дополнить позже, алиасы — в карточке персонажа."), form,
            actions);
    };
    // The sheet may outlive the service, so the continuation holds a guarded pointer instead of
    // the raw one.
    QPointer<WorkspaceCharactersService> service(characters);
    return deliveredTo(context, showMorvaneSheet(context, build))
        .andThen([service](const QVariant &value) {
        // A sheet closed without creating anything carries no string, and that gives none. A
        // created character is fetched by id, so the result is what the service holds at that
        // moment.
        if (!service || value.typeId() != QMetaType::QString)
            return std::optional<BookCharacter>();
        return service->get(value.toString());
    });
}

} // namespace morvane
