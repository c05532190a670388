// Approximate Russian case forms of a name or a short phrase, by a small table of ending rules.
// The forms are guesses (irregular names get wrong ones); callers only look words up in them, so
// extra forms do no harm.
#pragma once

#include <QString>
#include <QStringList>

namespace morvane {

// The lower-case forms of the whole text (its words joined by single spaces), each once, in the
// order they arise, without the lower-cased text itself. Empty for a blank text and whenever more
// than 256 combinations of word forms arise.
QStringList approximateRussianNameForms(const QString &text);

} // namespace morvane
