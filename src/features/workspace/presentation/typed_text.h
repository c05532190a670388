// Which key presses are the author writing: a letter, a digit, a mark or a space, with no command
// key held. Such a press that lands on a control that shows no text must still reach the text.
#pragma once

class QKeyEvent;

namespace morvane {

bool isTypedText(const QKeyEvent &event);

} // namespace morvane
