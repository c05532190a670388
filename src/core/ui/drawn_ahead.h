// Drawing a part of a screen once where nobody sees it, ahead of the frame that shows it: what a
// part's first drawing takes up for the first time (its fonts and their glyphs, its icons, the
// rows of a list laid out) is taken up then, in a turn of its own, and the frame that shows the
// part draws it as any later frame does.
#pragma once

class QWidget;

namespace morvane {

// Draws `widget` and its children into a scratch image of its size, thrown away; nothing of it
// reaches the screen. Nothing happens for a widget without a size or hidden in its window.
void drawAhead(QWidget *widget);

} // namespace morvane
