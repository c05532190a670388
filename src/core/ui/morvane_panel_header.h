// The head of a side-panel section (notes, tasks): the section's glyph in a small tinted box, its
// title, an optional count beside it, and the section's one action button at the right.
#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QLayout;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace morvane {

inline constexpr int kPanelHeaderIconBox = 28;
inline constexpr int kPanelHeaderButtonHeight = 30;

class MorvanePanelHeader : public QWidget
{
    Q_OBJECT

public:
    MorvanePanelHeader(const QString &icon, const QString &title, const QString &buttonLabel,
        const QString &buttonKey, QWidget *parent = nullptr);

    QPushButton *button() const { return m_button; }
    // Empty hides the count.
    void setCount(const QString &count);

private:
    QLabel *m_count;
    QPushButton *m_button;
};

// The column of a section's panel, `section`'s own layout, with `header` at its top; the header's
// button runs `action`, and is put out of use without one. The section adds its body below.
QVBoxLayout *startSectionColumn(
    QWidget &section, MorvanePanelHeader *header, std::function<void()> action);

// Gives `label` the look of a side-panel section's empty state: wrapped, centred, secondary text.
void styleSectionEmptyState(QLabel *label, const QString &key);

// The scrolling list of a side-panel section named `key`: `list`, which holds the cells, on no
// frame and no fill of its own, with the overlay scroll bar and no horizontal one.
void setUpSectionList(QScrollArea &scroll, QWidget *list, const QString &key);

// Takes every cell out of a section's list before it is filled again. A cell may be the one whose
// button led here: it goes once its handler has returned.
void clearSectionList(QLayout &list);

} // namespace morvane
