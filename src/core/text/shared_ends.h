// What an edit left of a text on either side of it: the characters the text before and after
// share from the start, and those they share at the end, not counting any of the first again.
#pragma once

#include <QString>

namespace morvane {

struct SharedEnds
{
    qsizetype prefix = 0;
    qsizetype suffix = 0;
};

SharedEnds sharedEnds(const QString &was, const QString &now);

} // namespace morvane
