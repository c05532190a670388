/*
 * Builds a row's menu as groups of actions: history, renaming or a saved version first, then the
 * moves, then deletion. Each action is added only when its callback or capability is there, so a
 * menu follows the navigation's state at the moment it is built and does not change afterwards.
 * The actions keep their own copies of the callbacks and ids they need, while deletion goes back
 * to the navigation through a guarded pointer.
 */
#include "features/workspace/presentation/navigation_menus.h"

#include "core/ui/morvane_icons.h"
#include "features/workspace/presentation/workspace_navigation.h"

#include <QPointer>

namespace morvane {

// A group with nothing to offer stays in the result as an empty one, so the caller gets three
// groups even when no action is possible. `startRenaming` is moved into the rename action, and is
// dropped unused when renaming is not offered.
MorvaneMenuGroups navigationChapterMenu(
    WorkspaceNavigation &navigation, const ChapterEntry &entry, std::function<void()> startRenaming)
{
    const WorkspaceNavigationActions &actions = navigation.actions();
    const QString id = entry.id;
    // The entry's number counts from 1 and the move callback takes places from 0. Chapter 3 has
    // index 2, so its moves ask for place 1 or 3.
    const int index = entry.number - 1;
    const int count = int(navigation.outline().entries.size());
    MorvaneMenuGroups groups(3);
    if (actions.renameChapter) {
        groups[0].append(MorvaneMenuAction(
            QStringLiteral("Переименовать"), icons::kEdit, std::move(startRenaming))
                             .withKey(QStringLiteral("rename-chapter-") + id)
                             .withTrailing(QStringLiteral("F2")));
    }
    if (actions.chapterHistory) {
        groups[0].append(MorvaneMenuAction(QStringLiteral("История главы"), icons::kHistory,
            [history = actions.chapterHistory, id] {
                history(id);
            }).withKey(QStringLiteral("history-chapter-") + id));
    }
    if (actions.moveChapter) {
        // The first chapter gets no move up and the last no move down; the only chapter of a book
        // gets neither.
        if (index > 0) {
            groups[1].append(MorvaneMenuAction(QStringLiteral("Переместить выше"), icons::kArrowUp,
                [move = actions.moveChapter, id, index] {
                    move(id, index - 1);
                }).withKey(QStringLiteral("move-up-chapter-") + id));
        }
        if (index < count - 1) {
            groups[1].append(MorvaneMenuAction(QStringLiteral("Переместить ниже"),
                icons::kArrowDown, [move = actions.moveChapter, id, index] {
                    move(id, index + 1);
                }).withKey(QStringLiteral("move-down-chapter-") + id));
        }
    }
    if (navigation.canDeleteChapters()) {
        // The QPointer turns null if the navigation is destroyed while the menu still holds this
        // action, and choosing it then does nothing. The entry is captured by value, so the action
        // does not depend on the caller's reference.
        groups[2].append(MorvaneMenuAction(QStringLiteral("Удалить главу"), icons::kTrash,
            [navigation = QPointer<WorkspaceNavigation>(&navigation), entry] {
                if (navigation)
                    navigation->askToDeleteChapter(entry);
            })
                             .withKey(QStringLiteral("delete-chapter-") + id)
                             .withDestructive(true));
    }
    return groups;
}

MorvaneMenuGroups navigationPageMenu(WorkspaceNavigation &navigation, int index)
{
    const WorkspaceNavigationActions &actions = navigation.actions();
    // Two countings meet here: history, saved versions and the element keys take the page from 1,
    // while moves and deletion take it from 0. For index 4 the key is "history-page-5", and moving
    // up calls move(4, 3).
    const int n = index + 1;
    const int count = navigation.inputs().openChapterPageCount;
    MorvaneMenuGroups groups(3);
    if (actions.pageHistory) {
        groups[0].append(MorvaneMenuAction(QStringLiteral("История страницы"), icons::kHistory,
            [history = actions.pageHistory, n] {
                history(n);
            }).withKey(QStringLiteral("history-page-%1").arg(n)));
    }
    if (actions.saveVersionAtPage) {
        groups[0].append(MorvaneMenuAction(QStringLiteral("Сохранить версию"), icons::kMilestone,
            [save = actions.saveVersionAtPage, n] {
                save(n);
            }).withKey(QStringLiteral("milestone-page-%1").arg(n)));
    }
    if (navigation.canMovePages()) {
        if (index >= 1) {
            groups[1].append(MorvaneMenuAction(QStringLiteral("Переместить выше"), icons::kArrowUp,
                [move = actions.movePage, index] {
                    move(index, index - 1);
                }).withKey(QStringLiteral("move-up-page-%1").arg(n)));
        }
        if (index < count - 1) {
            groups[1].append(MorvaneMenuAction(QStringLiteral("Переместить ниже"),
                icons::kArrowDown, [move = actions.movePage, index] {
                    move(index, index + 1);
                }).withKey(QStringLiteral("move-down-page-%1").arg(n)));
        }
    }
    if (navigation.canDeletePages()) {
        groups[2].append(MorvaneMenuAction(QStringLiteral("Удалить страницу"), icons::kTrash,
            [navigation = QPointer<WorkspaceNavigation>(&navigation), index] {
                if (navigation)
                    navigation->askToDeletePage(index);
            })
                             .withKey(QStringLiteral("delete-page-%1").arg(n))
                             .withDestructive(true));
    }
    return groups;
}

} // namespace morvane
