// A short notice at the foot of the window (failures, confirmations) that goes by itself four
// seconds after it was first drawn; a newer notice replaces the one on screen. A notice of work
// going on stays until its work ends and it is dismissed.
#pragma once

#include <QString>

class QWidget;

namespace morvane {

inline constexpr int kToastDurationMs = 4000;
// The duration of a notice that stays until it is dismissed or replaced.
inline constexpr int kToastUntilDismissed = 0;

// Shows `message` over `context`'s window; the notice is the child "morvane-toast" of the
// window's overlay host. Returns it, or nullptr without a context.
QWidget *showMorvaneToast(
    QWidget *context, const QString &message, int durationMs = kToastDurationMs);
// Takes a notice from the screen, unless it has gone already (nullptr is allowed).
void dismissMorvaneToast(QWidget *toast);

// Notices are lifted above `widget` whenever it is shown where they would stand (a floating
// toolbar at the same foot of the window): it stays readable and in reach.
void keepMorvaneToastsClearOf(QWidget &widget);

} // namespace morvane
