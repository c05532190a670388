/*
 * Admits a link by strict parsing followed by a short list of schemes, each with its own required
 * part.
 */
#include "core/text/link_target.h"

#include <QUrl>

namespace morvane {

bool isAllowedLinkTarget(QStringView target)
{
    if (target.isEmpty() || target.front().isSpace() || target.back().isSpace())
        return false;
    const QUrl url(target.toString(), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    // A mail URL has no host; its address sits in the path.
    if (scheme == u"mailto")
        return !url.path().isEmpty();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

} // namespace morvane
