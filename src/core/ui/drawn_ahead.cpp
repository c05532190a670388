#include "core/ui/drawn_ahead.h"

#include <QPixmap>
#include <QWidget>

namespace morvane {

void drawAhead(QWidget *widget)
{
    if (!widget || widget->size().isEmpty() || !widget->isVisibleTo(widget->window()))
        return;
    // Drawn as the window's own surface is (an opaque image of the screen's format), so that the
    // glyphs are cached for the kind of surface the frame will draw them on.
    widget->grab();
}

} // namespace morvane
