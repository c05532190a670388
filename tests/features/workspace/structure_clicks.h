// The author's hand on the structure at the left of an open book: a click on a part of a row, a
// row's menu opened with the pointer and an item chosen in it.
#pragma once

#include <QString>

namespace morvane {
class WorkspaceScreen;
}

namespace morvane::test {

// A click on a part of the structure list's rows ("chapter-tile-c2", "create-page",
// "page-menu-2", ...); false when the list shows no such part.
bool clickInStructure(const WorkspaceScreen &screen, const QString &key);

// Opens the menu of a row (its button shows while the pointer is over the row) and chooses the
// item; false when the button or the item did not show.
bool chooseInRowMenu(
    const WorkspaceScreen &screen, const QString &row, const QString &menu, const QString &item);

} // namespace morvane::test
