// The cards of the version changes sheet: one group of block edits between a history snapshot
// and the current text, with its word diff and the actions on it; or, for a chapter rewritten
// almost whole, one card that sends the author to read it again.
#pragma once

#include "features/history/domain/manuscript_edit_set.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace morvane {

class EditGroupCard : public QWidget
{
    Q_OBJECT

public:
    // `page`: the book page of the group's first block, when known.
    EditGroupCard(const ManuscriptEditGroup &group, const QString &chapterTitle,
                  std::optional<int> page, std::function<void()> reveal,
                  std::function<void()> revert, QWidget *parent = nullptr);

    // "ДОБАВЛЕН ТЕКСТ", "УДАЛЁН ТЕКСТ", "ИЗМЕНЁН ТЕКСТ" or "НЕСКОЛЬКО ИЗМЕНЕНИЙ".
    static QString kindCaption(const ManuscriptEditGroup &group);
    // "Глава 3 · стр. 12"; "Без названия" for a blank title.
    static QString address(const QString &chapterTitle, std::optional<int> page);
    // "+3", "+2  −5"; empty when nothing was added or removed.
    static QString wordDelta(int added, int removed);

protected:
    void paintEvent(QPaintEvent *event) override;
};

class WholesaleRewriteCard : public QWidget
{
    Q_OBJECT

public:
    WholesaleRewriteCard(const ManuscriptEditSet &set, std::function<void()> reveal,
                         QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace morvane
