/*
 * Compares two texts inwards from both ends, prefix first.
 */
#include "core/text/shared_ends.h"

#include <algorithm>

namespace morvane {

SharedEnds sharedEnds(const QString &was, const QString &now)
{
    const qsizetype shorter = std::min(was.size(), now.size());
    SharedEnds ends;
    while (ends.prefix < shorter && was.at(ends.prefix) == now.at(ends.prefix))
        ++ends.prefix;
    // The suffix may use only what the prefix left: "aaa" and "aa" give prefix 2, suffix 0.
    while (ends.suffix < shorter - ends.prefix
        && was.at(was.size() - 1 - ends.suffix) == now.at(now.size() - 1 - ends.suffix))
        ++ends.suffix;
    return ends;
}

} // namespace morvane
