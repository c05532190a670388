/*
 * Tells key presses that write printable text from shortcuts and control keys.
 */
#include "features/workspace/presentation/typed_text.h"

#include <QKeyEvent>

#include <algorithm>

namespace morvane {

bool isTypedText(const QKeyEvent &event)
{
    if (event.type() != QEvent::KeyPress)
        return false;
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event.text();
    // all_of is true for an empty string, so emptiness is tested first.
    return !text.isEmpty()
        && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isPrint(); });
}

} // namespace morvane
