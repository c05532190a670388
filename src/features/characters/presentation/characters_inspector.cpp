/*
 * Shows the cast as a searchable list of rows that can be narrowed to one role, with a button to
 * create a character. The search field, the role pills, the selection and the service's changed
 * signal all lead to refresh(), which rebuilds every row from the service and the stored query,
 * role and selected id. Opening and creating are passed to the callbacks in the inputs.
 */
#include "features/characters/presentation/characters_inspector.h"

#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_panel_header.h"
#include "core/ui/morvane_theme.h"
#include "features/characters/application/characters_service.h"
#include "features/characters/presentation/widgets/character_palette.h"
#include "features/characters/presentation/widgets/character_row.h"
#include "features/characters/presentation/widgets/character_search_field.h"
#include "features/characters/presentation/widgets/role_filter_pills.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

namespace morvane {
namespace {

// Takes the count label from the caller and puts it in the row, whose widget becomes its parent.
// The inspector keeps the pointer so that refresh() can change the number.
QWidget *header(QLabel *count)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(20, 18, 14, 14);
    row->setSpacing(0);
    auto *glyph = new QLabel;
    glyph->setFixedSize(kPanelHeaderIconBox, kPanelHeaderIconBox);
    glyph->setAlignment(Qt::AlignCenter);
    glyph->setPixmap(morvaneIconPixmap(
        QStringLiteral("characters"), theme::kAccent, 15, glyph->devicePixelRatioF()));
    glyph->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;")
                             .arg(characters::kHeaderTile.name()));
    row->addWidget(glyph);
    row->addSpacing(10);
    auto *title = new QLabel(QStringLiteral("Персонажи"));
    title->setFont(theme::interfaceFont(14, QFont::ExtraBold));
    row->addWidget(title, 1);
    count->setObjectName(QStringLiteral("characters-count"));
    count->setFont(theme::interfaceFont(12.5, QFont::DemiBold));
    theme::setTextColour(*count, theme::kSecondaryText);
    row->addWidget(count);
    return box;
}

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(
        QStringLiteral("background: %1; border: none;").arg(theme::kBorder.name()));
    return line;
}

} // namespace

// Keeps a character when the role matches and the query occurs in the name, an alias or the
// summary; the order of the cast is preserved. The query is trimmed and compared in lower case: "
// АН " becomes "ан" and finds "Иван".
QList<BookCharacter> filterCharacters(
    const QList<BookCharacter> &cast, const QString &query, std::optional<CharacterRole> role)
{
    const QString q = query.trimmed().toLower();
    QList<BookCharacter> kept;
    for (const BookCharacter &character : cast) {
        // Without a role this test lets everyone through.
        if (role && character.role() != *role)
            continue;
        const auto matches = [&q](const QString &text) { return text.toLower().contains(q); };
        if (q.isEmpty() || matches(character.name())
            || std::any_of(character.aliases().begin(), character.aliases().end(), matches)
            || matches(character.summary()))
            kept.append(character);
    }
    return kept;
}

// The callbacks given to the search field and the pills call refresh(), which uses m_listLayout.
// That is set only in the body below, so neither callback may run before then.
CharactersInspector::CharactersInspector(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_count(new QLabel)
    , m_search(new CharacterSearchField(QString(), [this](const QString &text) {
        m_query = text;
        refresh();
    }))
    , m_pills(new RoleFilterPills(std::nullopt, [this](std::optional<CharacterRole> role) {
        m_role = role;
        // The chosen role is handed back to the pills, so that their highlight agrees with the
        // filter used by refresh().
        m_pills->setSelected(role);
        refresh();
    }))
    , m_empty(new QLabel)
    , m_scroll(new QScrollArea)
{
    setObjectName(QStringLiteral("characters-panel"));
    setAutoFillBackground(true);
    QPalette look = palette();
    look.setColor(QPalette::Window, theme::kPaper);
    setPalette(look);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header(m_count));
    column->addWidget(divider());

    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 10, 12, 8);
    searchRow->setSpacing(6);
    searchRow->addWidget(m_search, 1);
    auto *create = new QPushButton(QStringLiteral("Новый"));
    create->setObjectName(QStringLiteral("create-character"));
    create->setIcon(QIcon(
        morvaneIconPixmap(icons::kPlus, theme::kLinkText, 13, create->devicePixelRatioF())));
    theme::applyButtonLook(*create, theme::ButtonLook::outlined, kPanelHeaderButtonHeight);
    connect(create, &QPushButton::clicked, this, [this] {
        if (m_inputs.onCreate)
            m_inputs.onCreate();
    });
    searchRow->addWidget(create);
    column->addLayout(searchRow);

    auto *pillsBox = new QWidget;
    auto *pillsRow = new QVBoxLayout(pillsBox);
    pillsRow->setContentsMargins(9, 0, 9, 8);
    pillsRow->addWidget(m_pills);
    column->addWidget(pillsBox);

    styleSectionEmptyState(m_empty, QStringLiteral("characters-empty"));
    m_empty->setContentsMargins(28, 0, 28, 0);
    // This label and the scroll area both have stretch 1. refresh() shows one of them at a time,
    // and that one takes the remaining height.
    column->addWidget(m_empty, 1);

    auto *list = new QWidget;
    m_listLayout = new QVBoxLayout(list);
    m_listLayout->setContentsMargins(8, 2, 8, 14);
    m_listLayout->setSpacing(0);
    setUpSectionList(*m_scroll, list, QStringLiteral("characters-list"));
    column->addWidget(m_scroll, 1);

    if (m_inputs.characters)
        connect(m_inputs.characters, &CharactersService::changed, this,
            &CharactersInspector::refresh);
    // Has to come after the layouts are built, because it fills them. Without a service it gives a
    // count of 0 and the text for an empty cast.
    refresh();
}

// An unchanged id returns early and spares rebuilding all rows. An empty id removes the highlight.
void CharactersInspector::setSelectedId(const std::optional<QString> &id)
{
    if (id == m_inputs.selectedId)
        return;
    m_inputs.selectedId = id;
    refresh();
}

void CharactersInspector::refresh()
{
    clearSectionList(*m_listLayout);
    WorkspaceCharactersService *service = m_inputs.characters;
    const QList<BookCharacter> cast = service ? service->list() : QList<BookCharacter>();
    // Counts the whole cast, not the matches: with 12 characters and 3 rows shown it still says
    // 12.
    m_count->setText(QString::number(cast.size()));
    const QList<BookCharacter> shown = filterCharacters(cast, m_query, m_role);
    // Tells an empty cast from a filter that matches nobody; the text is set even when the label
    // is about to be hidden.
    m_empty->setText(cast.isEmpty()
            ? QStringLiteral("Заведите первого персонажа — упоминания в тексте найдутся "
                             "автоматически.")
            : QStringLiteral("По этому запросу никого нет."));
    m_empty->setVisible(shown.isEmpty());
    m_scroll->setVisible(!shown.isEmpty());
    // Fetched once per refresh and used for the mention totals of all rows.
    const CharacterMentionIndex index
        = service ? service->mentionIndex() : CharacterMentionIndex();
    for (const BookCharacter &character : shown) {
        std::optional<QByteArray> thumbnail;
        if (const auto portrait = character.portrait(); portrait && service)
            thumbnail = service->imageBytes(portrait->thumbnailPath());
        // An empty selected id equals no character's id, so then no row is highlighted. The click
        // callback holds its own copy of the character, because the list it comes from ends with
        // this function.
        m_listLayout->addWidget(new CharacterRow(character, thumbnail,
            index.totalFor(character.id()), m_inputs.selectedId == character.id(),
            [this, character] {
                if (m_inputs.onOpen)
                    m_inputs.onOpen(character);
            }));
    }
    // Takes up the spare height, so that a few rows stay at the top instead of spreading out.
    m_listLayout->addStretch(1);
}

} // namespace morvane
