// A click on a button, a check box or the background of a scrolling panel leaves the keyboard in
// the text field it was in, as on the platform the screens were drawn for, where a click on a
// control never takes the keyboard. Without it the author who ticks a task or adds a character
// beside the page types the next words into that control: a space presses it again, letters go
// nowhere. The field still loses the keyboard for the click, so one that saves when it is left
// has saved, and one that follows outside changes only while it lacks the keyboard has followed
// what the control did; the keyboard comes back once the control has acted. Tab still reaches
// every control.
#pragma once

class QApplication;
class QWidget;

namespace morvane {

void installTextKeepsTheKeyboard(QApplication &application);

// Where the keyboard belongs while `focus` has it: the text field it was taken from when `focus`
// is a control clicked from there; `focus` itself otherwise. What opens over the window on a
// click (a sheet) gives the keyboard back there when it closes.
QWidget *keyboardHomeOf(QWidget *focus);

} // namespace morvane
