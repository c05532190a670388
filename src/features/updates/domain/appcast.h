// The update feed: an RSS document whose items announce releases with their build number
// ("sparkle:version") and their visible version ("sparkle:shortVersionString"), either as
// attributes of the enclosure or as elements of the item.
#pragma once

#include "core/base/morvane_exception.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace morvane {

MORVANE_DECLARE_EXCEPTION(AppcastFormatException, MorvaneException)

struct AppcastRelease
{
    QString build;
    QString version;

    bool operator==(const AppcastRelease &) const = default;
};

// The releases of the feed in document order. Throws AppcastFormatException for a document that
// is not well-formed XML, carries a document type declaration, or is not an RSS feed.
QList<AppcastRelease> parseAppcast(const QByteArray &document);

// Compares dotted version texts part by part as numbers ("1.10" is above "1.9", "1.2" equals
// "1.2.0"); within a part, a bare number ranks above the same number with a suffix ("2" above
// "2b1"). Negative, zero or positive like a three-way comparison.
int compareVersions(const QString &left, const QString &right);

// True when some release is newer than the running one: by build number where the release has
// one, else by its visible version.
bool appcastOffersUpdate(const QList<AppcastRelease> &releases, const QString &runningVersion,
                         int runningBuild);

} // namespace morvane
