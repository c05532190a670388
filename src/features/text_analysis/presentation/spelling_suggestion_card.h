// The spelling card: up to five replacements for a misspelt word, then "Пропустить здесь" and,
// when the book has a dictionary, "Добавить в исключение", opened as a context menu.
#pragma once

#include "core/ui/morvane_menu_action.h"

#include <QFuture>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace morvane {

class TextAnalysisController;

struct SpellingCardActions
{
    // Empty when the book has no dictionary: the card then offers no "Добавить в исключение".
    std::function<void()> addToDictionary;
    std::function<void()> skip;
    std::function<void(const QString &)> replace;
};

inline constexpr int kSpellingCardSuggestions = 5;

MorvaneMenuGroups spellingSuggestionGroups(
    const SpellingCardActions &actions, const QStringList &suggestions);

// Completes when the card closes.
QFuture<void> showSpellingSuggestionCard(QWidget *context, const SpellingCardActions &actions,
    QPoint globalPosition, const QStringList &suggestions);

// The author tapped a highlighted word at `offset` of a block: looks up the finding there and
// its suggestions (off the UI thread), then opens the card wired to the controller. Nothing opens
// when no finding is there or the controller went away meanwhile.
void openSpellingCardAt(QWidget *context, TextAnalysisController *controller,
    const QString &blockId, int offset, QPoint globalPosition);

} // namespace morvane
