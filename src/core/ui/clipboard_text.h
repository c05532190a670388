// The text a paste takes from the clipboard. The chapter keeps no formatting from outside, so
// only text comes in; formatted text without a plain version (some programs offer only HTML)
// comes in as its text, read without fetching anything it refers to.
#pragma once

#include <QString>

class QMimeData;

namespace morvane {

// Empty when the clipboard holds neither plain nor HTML text.
QString clipboardText(const QMimeData *source);
// Whether a paste would take anything, without reading formatted text (for menus).
bool clipboardOffersText(const QMimeData *source);

} // namespace morvane
