// The mentions tab of a character's details: where the manuscript names the character, grouped by
// chapter; a tap shows the place in the text.
#pragma once

#include "features/characters/domain/character_mention.h"
#include "features/characters/presentation/widgets/character_tab_page.h"

#include <QPointer>

#include <functional>

namespace morvane {

class CharacterSheetSection;
class WorkspaceCharactersService;

// "1 упоминание в 1 главе", "3 упоминания в 2 главах".
QString characterMentionSummary(qsizetype mentions, qsizetype chapters);

class CharacterMentionsTab : public CharacterTabPage
{
    Q_OBJECT

public:
    using Reveal = std::function<void(const CharacterMention &mention)>;

    CharacterMentionsTab(WorkspaceCharactersService *characters, const BookCharacter &character,
        QList<std::pair<QString, QString>> chapters, Reveal reveal, QWidget *parent = nullptr);

    void setCharacter(const BookCharacter &character) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    // Makes tiles until they reach `bottom` pixels down the list.
    void showMore(int bottom);
    void showMoreWhenNearEnd();
    void rescanBook();

    QPointer<WorkspaceCharactersService> m_characters;
    BookCharacter m_character;
    QList<std::pair<QString, QString>> m_chapters;
    Reveal m_reveal;
    // In the order shown; the first `m_shown` have their tiles.
    QList<CharacterMention> m_mentions;
    qsizetype m_shown = 0;
    int m_madeHeight = 0;
    // The list is complete: the closing summary (or the empty state) is in place, nothing more
    // is made however the view moves.
    bool m_complete = false;
    qsizetype m_chapterCount = 0;
    // The section the next tile of its chapter goes into.
    QPointer<CharacterSheetSection> m_section;
    QString m_sectionChapter;
};

} // namespace morvane
