/*
 * Shows one character's details: a lasting header with portrait, name, role and mention count,
 * above a tab page that is replaced on each switch. Typed name changes are staged in an edit
 * buffer shared with the overview tab, and the card flushes it before switching tabs, closing,
 * asking the agent or deleting. New data comes in through setCharacter(), which refreshes the page
 * for the same character and starts over for another. Actions beyond the card are callbacks
 * supplied by its owner.
 */
#include "features/characters/presentation/character_detail_card.h"

#include "core/base/delivered_to.h"
#include "core/text/russian_plural.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_theme.h"
#include "features/characters/application/characters_service.h"
#include "features/characters/presentation/character_edit_buffer.h"
#include "features/characters/presentation/character_facts_tab.h"
#include "features/characters/presentation/character_mentions_tab.h"
#include "features/characters/presentation/character_overview_tab.h"
#include "features/characters/presentation/character_relationships_tab.h"
#include "features/characters/presentation/character_voice_tab.h"
#include "features/characters/presentation/widgets/character_actions.h"
#include "features/characters/presentation/widgets/character_avatar.h"
#include "features/characters/presentation/widgets/character_palette.h"
#include "features/characters/presentation/widgets/character_role_picker.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace morvane {
namespace {

// The role picker flushes the name by this channel, so staging and flushing have to use the same
// string.
const QString kNameChannel = QStringLiteral("name");

// The avatar as a button: an image glyph covers it while the pointer is over it.
class PortraitButton : public QAbstractButton
{
public:
    // Makes the avatar a child and lets the mouse pass through it, so that clicks and hovering
    // reach the button.
    explicit PortraitButton(CharacterAvatar *avatar)
    {
        setObjectName(QStringLiteral("character-portrait-button"));
        setAccessibleName(QStringLiteral("Портрет персонажа"));
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
        // Without this attribute Qt sends no HoverEnter or HoverLeave, on which event() relies.
        setAttribute(Qt::WA_Hover);
        avatar->setParent(this);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // Paints nothing, because the avatar child is the button's whole look.
    void paintEvent(QPaintEvent *) override { }
    bool event(QEvent *event) override
    {
        // The cover does not exist before the first show, hence the null test.
        if (m_cover && (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave))
            m_cover->setVisible(event->type() == QEvent::HoverEnter);
        return QAbstractButton::event(event);
    }
    void showEvent(QShowEvent *event) override
    {
        // Created at the first show, after the avatar became a child, so it stacks above the
        // avatar. Later shows reuse it. A plain QWidget ignores mouse presses, so clicks on the
        // cover still go on to the button.
        if (!m_cover) {
            m_cover = new Cover(this);
            m_cover->setGeometry(rect());
            m_cover->hide();
        }
        QAbstractButton::showEvent(event);
    }

private:
    class Cover : public QWidget
    {
    public:
        using QWidget::QWidget;

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 90));
            painter.drawEllipse(QRectF(rect()));
            const QPixmap glyph = morvaneIconPixmap(icons::kImage, Qt::white, 16, devicePixelRatioF());
            // Centres the 16-pixel glyph: in the 40-pixel button it starts at (40 - 16) / 2 = 12
            // on both axes.
            painter.drawPixmap((width() - 16) / 2, (height() - 16) / 2, glyph);
        }
    };
    QWidget *m_cover = nullptr;
};

} // namespace

// Passes the three forms Russian needs after a number, as in 1 упоминание, 2 упоминания, 5
// упоминаний.
QString characterMentionCount(qint64 count)
{
    return russianCount(count, QStringLiteral("упоминание"), QStringLiteral("упоминания"),
        QStringLiteral("упоминаний"));
}

CharacterDetailCard::CharacterDetailCard(WorkspaceCharactersService *characters,
    const BookCharacter &character, CharacterChapterTitles chapters,
    CharacterDetailActions actions, QWidget *parent)
    : QWidget(parent)
    , m_characters(characters)
    , m_character(character)
    , m_chapters(std::move(chapters))
    , m_actions(std::move(actions))
    , m_buffer(new CharacterEditBuffer(characters, character.id(), this))
    , m_avatar(new CharacterAvatar(character.name(), character.id(), std::nullopt, 40))
    , m_name(new QLineEdit(character.name()))
    , m_role(new CharacterRolePicker(character.role(), [this](CharacterRole role) {
        // A name still being staged goes out before the role, so the two edits are passed on in
        // the order the author made them.
        m_buffer->flushChannel(kNameChannel);
        m_buffer->apply(
            [role](const BookCharacter &c) { return c.copyWith({ .role = role }); });
    }))
    , m_mentions(new QLabel)
    , m_tabBar(new CharacterTabBar(CharacterTab::overview, [this](CharacterTab tab) {
        selectTab(tab);
    }))
    , m_contentSlot(new QVBoxLayout)
{
    setObjectName(QStringLiteral("character-detail-card"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(26, 22, 20, 0);
    header->setSpacing(0);
    auto *portrait = new PortraitButton(m_avatar);
    m_portraitButton = portrait;
    connect(portrait, &QAbstractButton::clicked, this, [this] {
        // The callback is optional; without one the click does nothing.
        if (m_actions.editPortrait)
            m_actions.editPortrait(m_character);
    });
    header->addWidget(portrait, 0, Qt::AlignTop);
    header->addSpacing(12);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(1);
    m_name->setObjectName(QStringLiteral("character-name-field"));
    m_name->setFont(theme::interfaceFont(21, QFont::Bold));
    m_name->setAccessibleName(QStringLiteral("Имя персонажа"));
    m_name->setStyleSheet(QStringLiteral(
        "QLineEdit#character-name-field { border: 1px solid transparent; border-radius: 9px;"
        " padding: 2px 7px; background: transparent; color: %1; selection-background-color: %2; }"
        "QLineEdit#character-name-field:hover { background: %3; }"
        "QLineEdit#character-name-field:focus { background: %4; border-color: %2; }")
            .arg(theme::kInk.name(), theme::kAccent.name(), characters::kLightHover.name(),
                theme::kPaper.name()));
    titles->addWidget(m_name);
    // textEdited fires for the author's typing but not for setText(), so showing another
    // character's name in setCharacter() does not stage an edit.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) {
        // What is staged is a function over the character, not a finished copy, so it changes the
        // name alone on whatever character it is given.
        m_buffer->stage(kNameChannel, kNameChannel, [text](const BookCharacter &c) {
            const QString name = text.trimmed();
            // Returning the character unchanged means no edit: a cleared field keeps the old name,
            // and " Захар " typed over "Захар" changes nothing.
            if (name.isEmpty() || name == c.name())
                return c;
            return c.copyWith({ .name = name });
        });
    });
    auto *meta = new QHBoxLayout;
    meta->setSpacing(4);
    meta->addWidget(m_role);
    auto *dot = new QLabel(QStringLiteral("·"));
    for (QLabel *label : { dot, m_mentions }) {
        label->setFont(theme::interfaceFont(12.5));
        theme::setTextColour(*label, theme::kSecondaryText);
        meta->addWidget(label);
    }
    m_mentions->setObjectName(QStringLiteral("character-mention-count"));
    meta->addStretch(1);
    titles->addLayout(meta);
    header->addLayout(titles, 1);
    header->addSpacing(13);
    // The button exists only if the owner supplied the callback, which is why the click handler
    // can call it without a test.
    if (m_actions.askAgent) {
        auto *ask = new CharacterIconAction(QStringLiteral("sparkle"),
            QStringLiteral("Спросить агента про этого персонажа"), [this] {
                // Pending typing is flushed before the agent is asked about the character.
                flush();
                m_actions.askAgent(m_character.id());
            });
        ask->setObjectName(QStringLiteral("character-ask-agent"));
        header->addWidget(ask, 0, Qt::AlignTop);
    }
    auto *remove = new CharacterIconAction(
        icons::kTrash, QStringLiteral("Удалить персонажа"), [this] { confirmDelete(); }, true);
    remove->setObjectName(QStringLiteral("character-delete"));
    header->addWidget(remove, 0, Qt::AlignTop);
    auto *close = new CharacterIconAction(icons::kClose, QStringLiteral("Закрыть"), [this] {
        // Flushed before the callback, since the owner may take the card away in response.
        flush();
        if (m_actions.close)
            m_actions.close();
    });
    close->setObjectName(QStringLiteral("character-details-close"));
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    auto *tabs = new QVBoxLayout;
    tabs->setContentsMargins(26, 16, 26, 14);
    tabs->addWidget(m_tabBar);
    column->addLayout(tabs);
    m_contentSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_contentSlot, 1);

    // Both calls come last, because they use the portrait button, the labels and the content slot
    // set up above.
    syncHeader();
    showTab();
}

// The last chance for pending edits. The buffer is a child object and is destroyed after this body
// has run, so it can still be used here.
CharacterDetailCard::~CharacterDetailCard()
{
    m_buffer->flush();
}

void CharacterDetailCard::flush()
{
    m_buffer->flush();
}

// Takes either a newer state of the shown character or a different one, told apart by id. For the
// same id the name field is left alone, so a refresh does not replace text being typed, and the
// current tab stays open.
void CharacterDetailCard::setCharacter(const BookCharacter &character)
{
    const bool other = character.id() != m_character.id();
    if (other) {
        // The buffer moves to the new id before showTab() hands it to a new overview tab.
        m_buffer->setCharacterId(character.id());
        m_name->setText(character.name());
    }
    m_character = character;
    syncHeader();
    if (other) {
        m_tab = CharacterTab::overview;
        m_tabBar->setSelected(m_tab);
        showTab();
        // The page just built already has this character, so it needs no second update.
        return;
    }
    m_content->setCharacter(character);
}

void CharacterDetailCard::selectTab(CharacterTab tab)
{
    // Flushes even when the selected tab is clicked again; only the rebuilding is skipped in that
    // case.
    m_buffer->flush();
    if (tab == m_tab)
        return;
    m_tab = tab;
    m_tabBar->setSelected(tab);
    showTab();
}

void CharacterDetailCard::showTab()
{
    if (m_content) {
        // deleteLater() acts once control is back in the event loop, so the old page is hidden
        // now; otherwise it would stay visible beside the new one. The delay also lets a handler
        // of that page finish if the switch began there.
        m_content->hide();
        m_content->deleteLater();
        m_content = nullptr;
    }
    switch (m_tab) {
    case CharacterTab::overview:
        // The overview is the one page that is given the edit buffer; the others receive the
        // service without it.
        m_content = new CharacterOverviewTab(m_characters, m_character, m_buffer);
        break;
    case CharacterTab::mentions:
        m_content = new CharacterMentionsTab(
            m_characters, m_character, m_chapters, m_actions.revealMention);
        break;
    case CharacterTab::relationships:
        m_content = new CharacterRelationshipsTab(m_characters, m_character);
        break;
    case CharacterTab::facts:
        m_content = new CharacterFactsTab(m_characters, m_character);
        break;
    case CharacterTab::voice:
        m_content = new CharacterVoiceTab(m_characters, m_character);
        break;
    }
    // The layout makes the card the page's parent. From here on m_content is set, as
    // setCharacter() expects.
    m_contentSlot->addWidget(m_content);
}

// Reads m_character, so callers assign it first. The name field is not touched here.
void CharacterDetailCard::syncHeader()
{
    m_role->setRole(m_character.role());
    m_avatar->setCharacter(m_character.name(), m_character.id());
    const auto portrait = m_character.portrait();
    // Without a portrait or a service the avatar is given no image, which also clears that of the
    // character shown before.
    m_avatar->setImageBytes(portrait && m_characters
            ? m_characters->imageBytes(portrait->thumbnailPath())
            : std::nullopt);
    m_portraitButton->setToolTip(
        portrait ? QStringLiteral("Портрет") : QStringLiteral("Добавить портрет"));
    const qsizetype total
        = m_characters ? m_characters->mentionIndex().totalFor(m_character.id()) : 0;
    m_mentions->setText(characterMentionCount(total));
}

// The id and a guarded pointer are captured before asking, since the card may be closed or
// switched to another character while the question is open. The removal then still applies to the
// character named in the question.
void CharacterDetailCard::confirmDelete()
{
    flush();
    QPointer<CharacterDetailCard> self(this);
    const QString id = m_character.id();
    deliveredTo(this,
        confirmCharacterAction(
            this, QStringLiteral("Удалить «") + m_character.name() + QStringLiteral("»?")))
        .andThen([self, id](bool confirmed) {
            if (!self || !confirmed || !self->m_characters)
                return;
            self->m_characters->remove(id);
            // Tested again because removing the character may lead to this card being destroyed
            // before the call returns.
            if (self && self->m_actions.close)
                self->m_actions.close();
        });
}

} // namespace morvane
