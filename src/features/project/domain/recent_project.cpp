/*
 * Holds one recently opened project and words its labels. The folder label is cut from the file
 * path by containingFolderOf, and the time label compares the opening time with a moment given by
 * the caller, so neither reads the disk or the clock.
 */
#include "features/project/domain/recent_project.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace morvane {

RecentProject::RecentProject(QString projectId, QString title, QString author, QString filePath,
    UtcTime openedAt, std::optional<QByteArray> coverThumbnail,
    std::optional<QString> accessBookmark)
    : m_projectId(std::move(projectId))
    , m_title(std::move(title))
    , m_author(std::move(author))
    , m_filePath(std::move(filePath))
    , m_openedAt(openedAt)
    , m_coverThumbnail(std::move(coverThumbnail))
    , m_accessBookmark(std::move(accessBookmark))
{ }

RecentProject RecentProject::withAccessBookmark(std::optional<QString> bookmark) const
{
    RecentProject copy = *this;
    copy.m_accessBookmark = std::move(bookmark);
    return copy;
}

std::optional<QString> containingFolderOf(const QString &filePath)
{
    // One backslash anywhere makes it the only separator looked for: "C:\Books\a.mrv" gives
    // "C:\Books".
    const QChar separator = filePath.contains(u'\\') ? u'\\' : u'/';
    const qsizetype last = filePath.lastIndexOf(separator);
    // Covers both -1, no separator at all, and 0, a file directly under the root such as "/a.mrv".
    if (last <= 0)
        return std::nullopt;
    return filePath.left(last);
}

QString RecentProject::folderLabel() const
{
    // Matches an optional drive letter, Users or home, and one folder name: "/home/me/Books"
    // becomes "~/Books".
    static const QRegularExpression home(
        QStringLiteral("^([A-Za-z]:)?[\\\\/](Users|home)[\\\\/][^\\\\/]+"));
    // Without a containing folder the whole path serves as the label.
    QString folder = containingFolderOf(m_filePath).value_or(m_filePath);
    const QRegularExpressionMatch match = home.match(folder);
    if (match.hasMatch())
        folder.replace(match.capturedStart(), match.capturedLength(), QStringLiteral("~"));
    return folder;
}

QString RecentProject::openedAtLabel(const QDateTime &now) const
{
    static const char16_t *const kMonths[] = { u"янв", u"фев", u"мар", u"апр", u"мая", u"июн",
        u"июл", u"авг", u"сен", u"окт", u"ноя", u"дек" };
    const QDateTime utc = m_openedAt.toDateTime();
    // Both dates must be in one time zone, or the day count below could be off by one.
    const QDateTime opened
        = now.timeSpec() == Qt::LocalTime ? utc.toLocalTime() : utc.toTimeZone(now.timeZone());
    // Counts calendar days, not spans of 24 hours: opened at 23:50 and seen at 0:10 is already one
    // day.
    const qint64 days = opened.date().daysTo(now.date());
    const QString time = QStringLiteral("%1:%2")
                             .arg(opened.time().hour())
                             .arg(opened.time().minute(), 2, 10, QLatin1Char('0'));
    // An opening time later than now gives a negative count and also reads as today.
    if (days <= 0)
        return QStringLiteral("сегодня, ") + time;
    if (days == 1)
        return QStringLiteral("вчера, ") + time;
    // Months count from 1 and the array from 0, so May, month 5, takes index 4.
    QString label = QString::number(opened.date().day()) + u' '
        + QString::fromUtf16(kMonths[opened.date().month() - 1]);
    if (opened.date().year() != now.date().year())
        label += u' ' + QString::number(opened.date().year());
    return label;
}

} // namespace morvane
