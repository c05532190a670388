// The history's words for the author: word counts with their Russian forms, the summaries of what
// changed, how much of a chapter was rewritten and what a revert will do.
#pragma once

#include "features/history/domain/manuscript_edit_group.h"

#include <QList>
#include <QString>

namespace morvane {

class ManuscriptEditSet;

namespace history_wording {

// "слово", "слова" or "слов" for n.
QString wordForm(qint64 n);
// "+21", "−3" (a minus sign, U+2212); the counts of the chips.
QString addedChip(int n);
QString removedChip(int n);
// "Добавлено 21 слово", "Удалено 12 слов".
QString addedTooltip(int n);
QString removedTooltip(int n);
// "Добавлено 5 слов · удалено 2 слова", or "Количество слов не изменилось".
QString wordSummary(int added, int removed);
// The current text's line in the history: "Сохранено · +21 слово, −3 слова", or
// "Сохранено · без изменений".
QString savedSummary(int added, int removed);
// How many fragments the author is told of for a group: each of its edits is one, in the sheet's
// summary and in the confirmation of its revert alike.
int fragmentCount(const ManuscriptEditGroup &group);
// "3 изменённых фрагмента в 2 текстах": the fragments of every group of the sets, in as many
// texts as there are sets.
QString fragmentsSummary(const QList<ManuscriptEditSet> &sets);
// 100 × changed / total, halves away from zero; 0 for an empty chapter.
int changedPercent(int changed, int total);
// How much of the text two versions do not share, by the word diff's counts: the larger of the
// words removed and added against the longer version's words, as "37%"; "меньше 1%" when some
// words differ, "99%" while any word is shared, "0%" for equal texts.
QString changedTextShare(const ManuscriptEditSet &set);
// Whether the chapter is shown as rewritten wholesale rather than edit by edit.
bool isWholesaleRewrite(const ManuscriptEditSet &set);
// What reverting the group will do, for the confirmation.
QString revertNotice(const ManuscriptEditGroup &group);
// A chapter that cannot be read and was never readable in the history; `title` may be unknown.
QString noReadableText(const QString &title);
// From a chapter that cannot be read, only its whole text can be taken back.
QString onlyWholeTextBack();

} // namespace history_wording
} // namespace morvane
