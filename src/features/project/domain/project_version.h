// A named version of the book in the history: its tag name, the author's label and comment.
#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace morvane {

class ProjectVersion
{
public:
    ProjectVersion(QString name, QString label, std::optional<QString> comment = std::nullopt,
        std::optional<QString> scope = std::nullopt)
        : m_name(std::move(name))
        , m_label(std::move(label))
        , m_comment(std::move(comment))
        , m_scope(std::move(scope))
    { }

    // The version's tag name, "version-" and the time in microseconds.
    const QString &name() const { return m_name; }
    const QString &label() const { return m_label; }
    const std::optional<QString> &comment() const { return m_comment; }
    const std::optional<QString> &scope() const { return m_scope; }

    // ProjectVersion(version-1765633000000000)
    QString toString() const { return QStringLiteral("ProjectVersion(") + m_name + u')'; }

    friend bool operator==(const ProjectVersion &, const ProjectVersion &) = default;
    friend size_t qHash(const ProjectVersion &version, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, version.m_name, version.m_label);
    }

private:
    QString m_name;
    QString m_label;
    std::optional<QString> m_comment;
    std::optional<QString> m_scope;
};

} // namespace morvane
