/*
 * Builds the menu for a misspelt word and opens it, either from ready-made actions or from a tap
 * in the text. On a tap the controller is asked for the finding at that place and then for its
 * suggestions, and the card is built when they arrive. The finding is carried by value through all
 * the callbacks and compared with the published ones before the card opens and on each change
 * while it is open.
 */
#include "features/text_analysis/presentation/spelling_suggestion_card.h"

#include "core/base/delivered_to.h"
#include "core/ui/morvane_anchored_card.h"
#include "core/ui/morvane_context_menu.h"
#include "core/ui/morvane_icons.h"
#include "features/text_analysis/application/text_analysis_controller.h"

#include <QPointer>
#include <QWidget>

namespace morvane {
namespace {

const QString kCardTitle = QStringLiteral("Проверка орфографии");

} // namespace

MorvaneMenuGroups spellingSuggestionGroups(
    const SpellingCardActions &actions, const QStringList &suggestions)
{
    MorvaneMenuGroup replacements;
    // mid() stops at the end of the list: eight suggestions give the first five, two give both,
    // none gives an empty list.
    const QStringList shown = suggestions.mid(0, kSpellingCardSuggestions);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QString suggestion = shown.at(i);
        // The key counts from zero, so five replacements run from spelling-replace-0 to
        // spelling-replace-4. The suggestion is captured by value because the entry is chosen long
        // after this loop has ended.
        replacements.append(MorvaneMenuAction(suggestion, icons::kCheck,
            [replace = actions.replace, suggestion] {
                if (replace)
                    replace(suggestion);
            })
                .withKey(QStringLiteral("spelling-replace-%1").arg(i)));
    }
    // A disabled entry stands in, so the first group is never empty and the card says why it
    // offers no replacement.
    if (shown.isEmpty()) {
        replacements.append(
            MorvaneMenuAction(QStringLiteral("Нет вариантов замены"), icons::kCircleSlash, {})
                .withKey(QStringLiteral("spelling-no-suggestions"))
                .withEnabled(false));
    }
    MorvaneMenuGroup decisions { MorvaneMenuAction(
        QStringLiteral("Пропустить здесь"), icons::kClose, actions.skip)
                                     .withKey(QStringLiteral("spelling-ignore")) };
    if (actions.addToDictionary) {
        decisions.append(MorvaneMenuAction(QStringLiteral("Добавить в исключение"),
            icons::kBookPlus, actions.addToDictionary)
                             .withKey(QStringLiteral("spelling-add-to-dictionary")));
    }
    // Replacements come first, decisions second; the group order is the order on the card.
    return { replacements, decisions };
}

// Shows the card for the given actions only; unlike openSpellingCardAt(), it does not close the
// card when the finding disappears.
QFuture<void> showSpellingSuggestionCard(QWidget *context, const SpellingCardActions &actions,
    QPoint globalPosition, const QStringList &suggestions)
{
    return showMorvaneContextMenu(
        context, globalPosition, spellingSuggestionGroups(actions, suggestions), kCardTitle);
}

void openSpellingCardAt(QWidget *context, TextAnalysisController *controller,
    const QString &blockId, int offset, QPoint globalPosition)
{
    if (!controller)
        return;
    const std::optional<TextDiagnostic> diagnostic = controller->diagnosticAt(blockId, offset);
    if (!diagnostic)
        return;
    // The suggestions come later, and by then the widget or the controller may be destroyed; the
    // guarded pointers turn null in that case and are tested before use.
    QPointer<QWidget> shownOver(context);
    QPointer<TextAnalysisController> target(controller);
    deliveredTo(controller, controller->suggestionsFor(*diagnostic))
        .andThen(
            [shownOver, target, diagnostic = *diagnostic, globalPosition](
                const QStringList &suggestions) {
                // The suggestions take a while: the word may have been rewritten, skipped or added
                // to the dictionary meanwhile, and a card for it would offer choices that do
                // nothing.
                if (!shownOver || !shownOver->isVisible() || !target || target->isDisposed()
                    || !target->isPublished(diagnostic))
                    return;
                SpellingCardActions actions;
                // Each action tests the controller again, since the card can outlive it.
                actions.skip = [target, diagnostic] {
                    if (target)
                        target->ignore(diagnostic);
                };
                actions.replace = [target, diagnostic](const QString &replacement) {
                    if (target)
                        target->replace(diagnostic, replacement);
                };
                // Left empty without a project dictionary, which makes spellingSuggestionGroups()
                // leave the entry out.
                if (target->hasProjectDictionary()) {
                    actions.addToDictionary = [target, diagnostic] {
                        if (target)
                            target->addToDictionary(diagnostic);
                    };
                }
                // Set by the builder below, so it stays null when no card was built, and turns
                // null by itself once the card is destroyed.
                QPointer<MorvaneContextMenuCard> shown;
                showMorvaneAnchoredCard(shownOver, globalPosition, [&] {
                    auto *card = new MorvaneContextMenuCard(
                        spellingSuggestionGroups(actions, suggestions), kCardTitle, {});
                    card->setCloseHandler([card] { closeMorvaneCard(card); });
                    shown = card;
                    return card;
                });
                if (!shown)
                    return;
                // And the word may go while the card is open (a check of the block that ended, the
                // word added to the dictionary elsewhere): the card goes with it.
                QObject::connect(
                    target, &TextAnalysisController::changed, shown, [target, shown, diagnostic] {
                        if (shown && (!target || !target->isPublished(diagnostic)))
                            closeMorvaneCard(shown);
                    });
            });
}

} // namespace morvane
