/*
 * Reads the update feed into a list of releases and decides whether one of them is newer than the
 * running program. parseAppcast walks the XML once, token by token, and throws instead of
 * returning part of a broken feed. appcastOffersUpdate then takes that list and has
 * compareVersions weigh a release's build number or visible version. The functions share no
 * changing state, and an empty list means no update.
 */
#include "features/updates/domain/appcast.h"

#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>
#include <limits>

namespace morvane {

namespace {

const QString kSparkleNamespace = QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");

const QString kBadFeed = QStringLiteral("Фид обновлений не удалось прочитать.");

bool isSparkle(const QXmlStreamReader &reader, QLatin1StringView name)
{
    return reader.namespaceUri() == kSparkleNamespace && reader.name() == name;
}

struct VersionPart
{
    qint64 number = 0;
    QString suffix;
};

// The leading ASCII digits become the number and the rest the suffix: "2b1" gives 2 and "b1",
// "beta" gives 0 and "beta", an empty part gives 0 and no suffix.
VersionPart splitPart(const QString &part)
{
    qsizetype digits = 0;
    // isDigit() also accepts digits of other scripts; the limit of 128 leaves those to the suffix.
    while (digits < part.size() && part.at(digits).isDigit() && part.at(digits).unicode() < 128)
        ++digits;
    VersionPart result;
    // Parts that overflow compare as the largest number rather than as zero.
    bool ok = false;
    result.number = digits == 0 ? 0 : part.left(digits).toLongLong(&ok);
    if (digits > 0 && !ok)
        result.number = std::numeric_limits<qint64>::max();
    result.suffix = part.mid(digits);
    return result;
}

} // namespace

QList<AppcastRelease> parseAppcast(const QByteArray &document)
{
    QXmlStreamReader reader(document);
    QList<AppcastRelease> releases;
    bool sawRss = false;
    bool inItem = false;
    AppcastRelease release;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        // The declaration comes before the root element, so refusing it here means that no entity
        // it defines is expanded.
        if (token == QXmlStreamReader::DTD)
            throw AppcastFormatException(kBadFeed);
        if (token == QXmlStreamReader::StartElement) {
            if (!sawRss) {
                if (reader.name() != QLatin1StringView("rss"))
                    throw AppcastFormatException(kBadFeed);
                sawRss = true;
                continue;
            }
            if (reader.name() == QLatin1StringView("item") && reader.namespaceUri().isEmpty()) {
                inItem = true;
                release = {};
                continue;
            }
            if (!inItem)
                continue;
            if (reader.name() == QLatin1StringView("enclosure")) {
                const QXmlStreamAttributes attributes = reader.attributes();
                const auto build = attributes.value(kSparkleNamespace, QStringLiteral("version"));
                const auto version
                    = attributes.value(kSparkleNamespace, QStringLiteral("shortVersionString"));
                if (!build.isEmpty() && release.build.isEmpty())
                    release.build = build.toString().trimmed();
                if (!version.isEmpty() && release.version.isEmpty())
                    release.version = version.toString().trimmed();
            } else if (isSparkle(reader, QLatin1StringView("version"))) {
                // An element replaces what the enclosure gave, and the enclosure fills just what
                // is still empty, so a non-empty element wins in either order. A child element
                // inside it makes readElementText() raise a reader error, which refuses the whole
                // feed.
                release.build = reader.readElementText().trimmed();
            } else if (isSparkle(reader, QLatin1StringView("shortVersionString"))) {
                release.version = reader.readElementText().trimmed();
            }
        } else if (token == QXmlStreamReader::EndElement && inItem
                   && reader.name() == QLatin1StringView("item")
                   && reader.namespaceUri().isEmpty()) {
            inItem = false;
            if (!release.build.isEmpty() || !release.version.isEmpty())
                releases.append(release);
        }
    }
    // atEnd() is also true after an error, so a document cut off in the middle leaves the loop
    // like a complete one; the releases gathered until then are dropped.
    if (reader.hasError() || !sawRss)
        throw AppcastFormatException(kBadFeed);
    return releases;
}

int compareVersions(const QString &left, const QString &right)
{
    const QStringList leftParts = left.trimmed().split(QLatin1Char('.'));
    const QStringList rightParts = right.trimmed().split(QLatin1Char('.'));
    const qsizetype count = std::max(leftParts.size(), rightParts.size());
    for (qsizetype index = 0; index < count; ++index) {
        // value() gives an empty text past the end of the shorter list, which splitPart reads as
        // 0: "1.2" against "1.2.0" ends with 0 against 0 and comes out equal.
        const VersionPart a = splitPart(leftParts.value(index));
        const VersionPart b = splitPart(rightParts.value(index));
        if (a.number != b.number)
            return a.number < b.number ? -1 : 1;
        if (a.suffix != b.suffix) {
            if (a.suffix.isEmpty())
                return 1;
            if (b.suffix.isEmpty())
                return -1;
            return a.suffix < b.suffix ? -1 : 1;
        }
    }
    return 0;
}

bool appcastOffersUpdate(const QList<AppcastRelease> &releases, const QString &runningVersion,
                         int runningBuild)
{
    const QString build = QString::number(runningBuild);
    return std::any_of(releases.cbegin(), releases.cend(), [&](const AppcastRelease &release) {
        // With build 10 running, a release with build 11 is an update and one with build 10 is
        // not, whatever its visible version says.
        if (!release.build.isEmpty())
            return compareVersions(release.build, build) > 0;
        return compareVersions(release.version, runningVersion) > 0;
    });
}

} // namespace morvane
