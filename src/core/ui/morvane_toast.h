// A short notice at the foot of the window (failures, confirmations) that goes by itself four
// seconds after it was first drawn, or later when it takes longer to read; a newer notice
// replaces the one on screen. A notice of work going on stays until its work ends and it is
// dismissed.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace morvane {

inline constexpr int kToastDurationMs = 4000;
// The duration of a notice that stays as long as its text takes to read (morvaneToastReadingMs).
inline constexpr int kToastReadingTime = -1;
// The duration of a notice that stays until it is dismissed or replaced.
inline constexpr int kToastUntilDismissed = 0;
// How often a notice of work going on asks how far the work has gone: often enough to be seen
// moving, seldom enough to cost the window nothing.
inline constexpr int kToastProgressIntervalMs = 250;

// How long a notice of `message` stays: kToastDurationMs, or for a long sentence (a refusal
// that says what in a file is too much) a second to see it and the time an unhurried reader
// takes over its words.
int morvaneToastReadingMs(const QString &message);

// Shows `message` over `context`'s window; the notice is the child "morvane-toast" of the
// window's overlay host. Returns it, or nullptr without a context.
QWidget *showMorvaneToast(
    QWidget *context, const QString &message, int durationMs = kToastReadingTime);
// A notice of work going on whose text follows the work: `text` is asked on the window's thread
// every kToastProgressIntervalMs, and what it says is shown, until the notice is dismissed or
// replaced. `text` reads what the work has done from values the work's thread writes; it is
// never called once the notice has gone.
QWidget *showMorvaneProgressToast(QWidget *context, std::function<QString()> text);
// Takes a notice from the screen, unless it has gone already (nullptr is allowed).
void dismissMorvaneToast(QWidget *toast);

// Notices are lifted above `widget` whenever it is shown where they would stand (a floating
// toolbar at the same foot of the window): it stays readable and in reach.
void keepMorvaneToastsClearOf(QWidget &widget);

} // namespace morvane
