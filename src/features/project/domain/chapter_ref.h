// One chapter as the outline lists it: its id and title, and, for a chapter whose file cannot be
// read, why (in the author's words, chapter_unreadable.h).
#pragma once

#include <QHashFunctions>
#include <QString>

namespace morvane {

class ChapterRef
{
public:
    ChapterRef() = default;
    ChapterRef(QString id, QString title, QString unreadableReason = {})
        : m_id(std::move(id))
        , m_title(std::move(title))
        , m_unreadableReason(std::move(unreadableReason))
    { }

    const QString &id() const { return m_id; }
    const QString &title() const { return m_title; }
    bool isUnreadable() const { return !m_unreadableReason.isEmpty(); }
    // Empty for a chapter that can be read.
    const QString &unreadableReason() const { return m_unreadableReason; }

    // ChapterRef(chapter-1, "Глава")
    QString toString() const { return QStringLiteral("ChapterRef(%1, \"%2\")").arg(m_id, m_title); }

    friend bool operator==(const ChapterRef &, const ChapterRef &) = default;
    friend size_t qHash(const ChapterRef &ref, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, ref.m_id, ref.m_title, ref.m_unreadableReason);
    }

private:
    QString m_id;
    QString m_title;
    QString m_unreadableReason;
};

} // namespace morvane
