// A ring around the control that the keyboard has just reached. The application's buttons, cards
// and rows draw no focus of their own (a click must not leave a mark behind), so without it a
// reader moving with Tab could not tell where the next Enter or Space goes. The ring appears
// only when focus arrives by Tab or Shift+Tab and goes with the focus; text fields keep their
// own accent border and get none.
#pragma once

class QApplication;

namespace morvane {

void installKeyboardFocusRing(QApplication &application);

} // namespace morvane
