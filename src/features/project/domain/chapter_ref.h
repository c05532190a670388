// One chapter as the outline lists it: its id and title.
#pragma once

#include <QHashFunctions>
#include <QString>

namespace morvane {

class ChapterRef
{
public:
    ChapterRef() = default;
    ChapterRef(QString id, QString title)
        : m_id(std::move(id))
        , m_title(std::move(title))
    { }

    const QString &id() const { return m_id; }
    const QString &title() const { return m_title; }

    // ChapterRef(chapter-1, "Глава")
    QString toString() const { return QStringLiteral("ChapterRef(%1, \"%2\")").arg(m_id, m_title); }

    friend bool operator==(const ChapterRef &, const ChapterRef &) = default;
    friend size_t qHash(const ChapterRef &ref, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, ref.m_id, ref.m_title);
    }

private:
    QString m_id;
    QString m_title;
};

} // namespace morvane
