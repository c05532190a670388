// The five tabs of a character's details as segments on a grey track; the selected one is raised
// on paper. A press reports the tab.
#pragma once

#include <QWidget>

#include <functional>

namespace morvane {

enum class CharacterTab { overview, mentions, relationships, facts, voice };

QString characterTabLabel(CharacterTab tab);

class CharacterTabBar : public QWidget
{
    Q_OBJECT

public:
    CharacterTabBar(CharacterTab selected, std::function<void(CharacterTab)> onSelected,
        QWidget *parent = nullptr);

    void setSelected(CharacterTab tab);
    CharacterTab selected() const { return m_selected; }

private:
    CharacterTab m_selected;
};

} // namespace morvane
