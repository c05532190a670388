/*
 * Builds the side sheet that lists the edits of one moment as cards, and the two questions that
 * can be asked before text is put back. A click on a card or button changes no text here: it
 * closes the sheet's controller, for three of the four choices with a variant value that carries
 * its own copy of the edit data. The sheet does not ask the confirmations itself; they are
 * separate calls that share one builder and resolve to a bool. The controller ties it together, so
 * it is made before the cards and buttons, whose callbacks each hold a copy of it.
 */
#include "features/history/presentation/version_changes_dialog.h"

#include "core/base/delivered_to.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_overlay_host.h"
#include "core/ui/morvane_sheet.h"
#include "core/ui/morvane_theme.h"
#include "features/history/domain/history_wording.h"
#include "features/history/presentation/manuscript_diff.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace morvane {
namespace {

constexpr int kRevertConfirmationWidth = 480;
constexpr int kRestoreConfirmationWidth = 500;

// Gives the fragment line and the word line above the cards. Given `words` replace the sets'
// counts whole and are not mixed with them: with {12, 3} given and sets that add up to 15 and 5,
// the box shows 12 and 3. The optional itself is tested, so a given {0, 0} counts as given and
// shows zeros.
QWidget *summaryBox(const QList<ManuscriptEditSet> &sets, const std::optional<VersionWords> &words)
{
    int added = 0;
    int removed = 0;
    if (words) {
        added = words->added;
        removed = words->removed;
    } else {
        for (const ManuscriptEditSet &set : sets) {
            added += set.wordsAdded();
            removed += set.wordsRemoved();
        }
    }
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("version-changes-summary"));
    // The selector names the box by its id because QLabel is a QFrame too: a bare QFrame rule
    // would also give the two labels inside the background and the rounded corners.
    box->setStyleSheet(QStringLiteral("QFrame#version-changes-summary { background: %1; "
                                      "border-radius: 9px; }")
                           .arg(theme::kPanelSurface.name()));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(14, 11, 14, 11);
    column->setSpacing(3);
    column->addWidget(theme::styledLabel(history_wording::fragmentsSummary(sets),
                                 theme::interfaceFont(13, QFont::Bold), theme::kInk, theme::LabelWrap::words));
    column->addWidget(theme::styledLabel(history_wording::wordSummary(added, removed),
                                 theme::interfaceFont(12), theme::kSecondaryText, theme::LabelWrap::words));
    return box;
}

// `key` becomes the box's object name, the id in its stylesheet and, with "-text" added, the name
// of the label. It therefore has to be a valid stylesheet id, such as words joined by hyphens.
QWidget *notice(const QString &text, const QString &key)
{
    auto *box = new QFrame;
    box->setObjectName(key);
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: rgba(52, 120, 246, 16); "
                                      "border: 1px solid rgba(52, 120, 246, 46); "
                                      "border-radius: 9px; }")
                           .arg(key));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    auto *icon = new QLabel;
    icon->setPixmap(morvaneIconPixmap(icons::kRevert, theme::kAccent, 16, box->devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
    QLabel *label = theme::styledLabel(text, theme::interfaceFont(12, QFont::Medium), theme::kInk, theme::LabelWrap::words);
    label->setObjectName(key + QStringLiteral("-text"));
    row->addWidget(label, 1);
    return box;
}

// Shared by both confirmations. `key` names the sheet and, with "-notice" added, its notice box,
// so each caller needs a key of its own for the two to be told apart.
QFuture<bool> confirm(QWidget *context, const QString &key, int width, const QString &title,
                      const QString &text, const QString &noticeText, const QString &primaryLabel,
                      const QString &primaryKey)
{
    // Captures by value, so the builder owns its strings and does not depend on this function's
    // reference parameters still being there when it runs.
    const auto build = [=] {
        auto *actions = confirmingSheetActions(primaryLabel, primaryKey, false);
        auto *sheet = new MorvaneSheet(title, text,
                                       notice(noticeText, key + QStringLiteral("-notice")), actions);
        sheet->setObjectName(key);
        return sheet;
    };
    // QVariant::toBool() gives false for an invalid value, so an answer that carries nothing
    // counts as not confirmed.
    return deliveredTo(context, showMorvaneSheet(context, build, width))
        .andThen([](const QVariant &answer) { return answer.toBool(); });
}

} // namespace

// Builds everything before it returns. The callbacks copy the controller and the group or set they
// report, so `inputs` need not outlive the call, and `pageOf` is called during the building alone.
VersionChangesSheetController showVersionChangesSheet(QWidget *context,
                                                      MorvaneSideSheetPlacement placement,
                                                      const VersionChangesSheetInputs &inputs)
{
    QWidget *host = morvaneOverlayHost(context ? context : morvaneRootWindow());
    // The sheet takes the host by reference, so this check has to come before it is made.
    if (!host)
        return {};
    auto *sheet = new MorvaneSideSheet(*host, placement,
                                       {QStringLiteral("version-changes-dialog"),
                                        QStringLiteral("version-changes-close"),
                                        QStringLiteral("version-changes-scroll"),
                                        QStringLiteral("version-changes-fixed-actions"),
                                        QStringLiteral("morvane-modeless-sheet-surface"),
                                        kVersionChangesMaxWidth});
    sheet->setHeader(inputs.title, inputs.subtitle);
    VersionChangesSheetController controller(sheet);
    QVBoxLayout *body = sheet->bodyLayout();

    // Groups are counted, not sets, because a set may hold none. Two sets with 0 groups each give
    // the "nothing changed" line; sets with 0 and 3 groups give the summary and three cards, or
    // one card if the second is a wholesale rewrite.
    int groups = 0;
    for (const ManuscriptEditSet &set : inputs.sets)
        groups += int(set.groups().size());
    if (groups == 0) {
        QLabel *nothing = theme::styledLabel(QStringLiteral("В этот момент ничего не изменилось."),
                                     theme::interfaceFont(13), theme::kSecondaryText, theme::LabelWrap::words);
        nothing->setObjectName(QStringLiteral("version-changes-empty"));
        body->addWidget(nothing);
    } else {
        body->addWidget(summaryBox(inputs.sets, inputs.words));
        for (const ManuscriptEditSet &set : inputs.sets) {
            // Also what makes constFirst() below valid, since that call needs a list that is not
            // empty.
            if (set.groups().isEmpty())
                continue;
            // One card stands in for all groups of such a chapter: 40 groups add one card, not 40.
            // Its callback reveals the place; going back by single fragment is not offered for it.
            if (history_wording::isWholesaleRewrite(set)) {
                // The first group's place stands for the chapter.
                const ManuscriptEditGroup first = set.groups().constFirst();
                const QString chapterId = set.documentId();
                body->addWidget(new WholesaleRewriteCard(set, [controller, chapterId, first] {
                    controller.close(RevealChangeResult{chapterId, first});
                }));
                continue;
            }
            for (const ManuscriptEditGroup &group : set.groups()) {
                const QString chapterId = set.documentId();
                // `pageOf` may be left unset, and calling an empty std::function throws, so
                // without it the card gets no page.
                const std::optional<int> page
                    = inputs.pageOf ? inputs.pageOf(group.anchorBlockId()) : std::nullopt;
                body->addWidget(new EditGroupCard(
                    group, set.title(), page,
                    [controller, chapterId, group] {
                        controller.close(RevealChangeResult{chapterId, group});
                    },
                    [controller, group] { controller.close(RevertChangeResult{group}); }));
            }
        }
    }
    // Takes up the spare height, so that a few cards stay at the top of the sheet.
    body->addStretch(1);

    QBoxLayout *actions = sheet->actionsLayout();
    auto *restore = new QPushButton(QStringLiteral("Вернуть текст целиком"));
    restore->setObjectName(QStringLiteral("restore-document-from-version"));
    theme::applyButtonLook(*restore, theme::ButtonLook::sheetSecondary);
    // Tests the sets, not their groups. The second condition also guards constFirst() below: with
    // `restorable` true and no sets the button stays disabled and unconnected.
    const bool restorable = inputs.restorable && !inputs.sets.isEmpty();
    restore->setEnabled(restorable);
    if (restorable) {
        // Copied out of the inputs, since the click comes after this function has returned.
        const ManuscriptEditSet set = inputs.sets.constFirst();
        QObject::connect(restore, &QPushButton::clicked, restore,
                         [controller, set] { controller.close(RestoreDocumentResult{set}); });
    }
    auto *close = new QPushButton(QStringLiteral("Закрыть"));
    close->setObjectName(QStringLiteral("close-version-changes"));
    theme::applyButtonLook(*close, theme::ButtonLook::sheetPrimary);
    // Closes without a result, so that a plain close differs from the three choices.
    QObject::connect(close, &QPushButton::clicked, close, [controller] { controller.close(); });
    actions->addWidget(restore);
    actions->addStretch(1);
    actions->addWidget(close);
    sheet->takeKeyboardAndCloseOnEscape();
    return controller;
}

// The group serves just for the wording of the notice. The text tells the author that the ordinary
// undo command takes the change back, so whoever acts on a true answer has to keep the replacement
// undoable.
QFuture<bool> showRevertChangeConfirmation(QWidget *context, const ManuscriptEditGroup &group)
{
    return confirm(context, QStringLiteral("revert-change-confirmation"), kRevertConfirmationWidth,
                   QStringLiteral("Вернуть прежний текст?"),
                   QStringLiteral("Текущий фрагмент будет заменён вариантом, который был до этой "
                                  "версии. Это действие можно отменить обычной командой "
                                  "«Отменить»."),
                   history_wording::revertNotice(group), QStringLiteral("Вернуть текст"),
                   QStringLiteral("confirm-revert-change"));
}

// The text promises that the current variant is saved to the history before it is replaced, and
// that the author can return to it; the code that acts on a true answer has to keep that order.
// With `apart` the share of changed text comes before the fixed sentence, otherwise that sentence
// stands alone.
QFuture<bool> showRestoreDocumentConfirmation(
    QWidget *context, const QString &chapterTitle, const std::optional<ManuscriptEditSet> &apart)
{
    const QString back = QStringLiteral(
        "После восстановления можно будет вернуться к нынешнему варианту через историю.");
    return confirm(context, QStringLiteral("restore-document-confirmation"),
        kRestoreConfirmationWidth, QStringLiteral("Вернуть весь текст к этой версии?"),
        QStringLiteral("Morvane сначала сохранит текущий вариант в истории, а затем "
                       "заменит весь текст «")
            + chapterTitle + QStringLiteral("»."),
        apart
            ? QStringLiteral("Изменено %1 текста. ").arg(history_wording::changedTextShare(*apart))
                + back
            : back,
        QStringLiteral("Вернуть весь текст"), QStringLiteral("confirm-restore-document"));
}

} // namespace morvane
