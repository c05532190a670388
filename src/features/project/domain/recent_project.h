// One card of the launcher's shelf: a project the author opened on this computer, with the labels
// the card shows.
#pragma once

#include "core/text/utc_time.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace morvane {

class RecentProject
{
public:
    RecentProject() = default;
    RecentProject(QString projectId, QString title, QString author, QString filePath,
        UtcTime openedAt, std::optional<QByteArray> coverThumbnail = std::nullopt,
        std::optional<QString> accessBookmark = std::nullopt);

    const QString &projectId() const { return m_projectId; }
    const QString &title() const { return m_title; }
    const QString &author() const { return m_author; }
    // Absolute path of the ".mrv" file; what identifies an entry in the stored list.
    const QString &filePath() const { return m_filePath; }
    UtcTime openedAt() const { return m_openedAt; }
    const std::optional<QByteArray> &coverThumbnail() const { return m_coverThumbnail; }
    // Opaque token that regains access to the file without asking the author for it again.
    const std::optional<QString> &accessBookmark() const { return m_accessBookmark; }

    RecentProject withAccessBookmark(std::optional<QString> bookmark) const;

    // The folder holding the file, the home folder shortened to "~": "~/Books".
    QString folderLabel() const;
    // "сегодня, 9:05", "вчера, 23:50", "3 мая", "28 дек 2024", counted in the calendar of `now`'s
    // time zone.
    QString openedAtLabel(const QDateTime &now) const;

    bool operator==(const RecentProject &) const = default;

private:
    QString m_projectId;
    QString m_title;
    QString m_author;
    QString m_filePath;
    UtcTime m_openedAt;
    std::optional<QByteArray> m_coverThumbnail;
    std::optional<QString> m_accessBookmark;
};

// The folder part of a file path ("\" when the path has one, else "/"), or nothing when the path
// has no separator after its first character.
std::optional<QString> containingFolderOf(const QString &filePath);

} // namespace morvane
