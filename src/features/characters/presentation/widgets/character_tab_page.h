// The scrolling list that each tab of a character's details is: padded column, overlay scroll
// bar, content made anew when the character changes. Also the tabs' small shared pieces.
#pragma once

#include "features/characters/domain/book_character.h"

#include <QScrollArea>

class QLabel;
class QVBoxLayout;

namespace morvane {

class CharacterTabPage : public QScrollArea
{
    Q_OBJECT

public:
    explicit CharacterTabPage(const QString &key, QWidget *parent = nullptr);

    // The character as it stands now; a stateless tab fills its list again.
    virtual void setCharacter(const BookCharacter &character) = 0;

    QVBoxLayout *column() const { return m_column; }
    // Removes every row (rows go once the event that led here has been handled).
    void clear();
    // Ends the column with a stretch; call after filling it.
    void finish();

private:
    QVBoxLayout *m_column;
};

// A 1-pixel rule across the width with 6 pixels above and below.
QWidget *characterSectionRule();
// Grey hint text of the tabs (12.5 px, or `pixelSize`), wrapped, plain.
QLabel *characterHint(const QString &text, double pixelSize = 12.5);
// A bordered tile on the light fill, as facts and relationships are shown; its layout gives the
// padding.
QWidget *characterTile(const QString &key);

} // namespace morvane
