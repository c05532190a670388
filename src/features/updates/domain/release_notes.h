// The running version, its build number and what is new in it, as the about sheet shows them.
#pragma once

#include <QString>
#include <QStringList>

namespace morvane {

inline const QString kAppVersion = QStringLiteral("0.1.9");
inline constexpr int kAppBuild = 10;

struct ReleaseNote
{
    QString version;
    QString date;
    QString headline;
    QStringList highlights;

    bool operator==(const ReleaseNote &) const = default;
};

namespace ReleaseNotes {

// The note of the running version.
const ReleaseNote &current();
// Only the running version has a note; every version is answered with it.
const ReleaseNote &forVersion(const QString &version);

} // namespace ReleaseNotes

} // namespace morvane
