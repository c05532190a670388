// A click on a button, a check box or the background of a scrolling panel leaves the keyboard in
// the text field it was in, as on the platform the screens were drawn for, where a click on a
// control never takes the keyboard. Without it the author who ticks a task or adds a character
// beside the page types the next words into that control: a space presses it again, letters go
// nowhere. The field still loses the keyboard for the click, so one that saves when it is left
// has saved before the control acts. Tab still reaches every control.
#pragma once

class QApplication;

namespace morvane {

void installTextKeepsTheKeyboard(QApplication &application);

} // namespace morvane
