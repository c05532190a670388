// One character's details: portrait, name, role and mentions in the header with the actions, the
// tab bar, and the selected tab. Typing waits in the card's edit buffer, which writes what waits
// before the card closes, before another tab opens and before another character is shown.
#pragma once

#include "features/characters/domain/book_character.h"
#include "features/characters/domain/character_mention.h"
#include "features/characters/presentation/widgets/character_tab_bar.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace morvane {

class CharacterAvatar;
class CharacterEditBuffer;
class CharacterRolePicker;
class CharacterTabPage;
class WorkspaceCharactersService;

// "1 упоминание", "3 упоминания", "11 упоминаний".
QString characterMentionCount(qint64 count);

// The book's chapters as the mentions tab names them: id and title.
using CharacterChapterTitles = QList<std::pair<QString, QString>>;

struct CharacterDetailActions
{
    // Absent: the card offers no agent action.
    std::function<void(const QString &characterId)> askAgent;
    std::function<void(const BookCharacter &character)> editPortrait;
    std::function<void(const CharacterMention &mention)> revealMention;
    std::function<void()> close;
};

class CharacterDetailCard : public QWidget
{
    Q_OBJECT

public:
    CharacterDetailCard(WorkspaceCharactersService *characters, const BookCharacter &character,
        CharacterChapterTitles chapters, CharacterDetailActions actions,
        QWidget *parent = nullptr);
    ~CharacterDetailCard() override;

    // The character as it stands now (the same one changed, or another one).
    void setCharacter(const BookCharacter &character);
    const BookCharacter &character() const { return m_character; }
    CharacterTab selectedTab() const { return m_tab; }
    void selectTab(CharacterTab tab);
    // Writes whatever typing still waits.
    void flush();
    CharacterTabPage *tabContent() const { return m_content; }

private:
    void showTab();
    void syncHeader();
    void confirmDelete();

    WorkspaceCharactersService *m_characters;
    BookCharacter m_character;
    CharacterChapterTitles m_chapters;
    CharacterDetailActions m_actions;
    CharacterEditBuffer *m_buffer;
    CharacterTab m_tab = CharacterTab::overview;
    QWidget *m_portraitButton;
    CharacterAvatar *m_avatar;
    QLineEdit *m_name;
    CharacterRolePicker *m_role;
    QLabel *m_mentions;
    CharacterTabBar *m_tabBar;
    QVBoxLayout *m_contentSlot;
    CharacterTabPage *m_content = nullptr;
};

} // namespace morvane
