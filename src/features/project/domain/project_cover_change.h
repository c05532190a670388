// The cover change chosen in the project settings: keep, replace (with both encoded PNGs) or
// remove the cover.
#pragma once

#include <QByteArray>

#include <optional>

namespace morvane {

// The order is the index.
enum class ProjectCoverChangeKind { unchanged, replace, remove };

class ProjectCoverChange
{
public:
    ProjectCoverChange() = default;

    static ProjectCoverChange unchanged() { return ProjectCoverChange(); }
    static ProjectCoverChange replace(QByteArray coverPng, QByteArray thumbnailPng)
    {
        ProjectCoverChange change;
        change.m_kind = ProjectCoverChangeKind::replace;
        change.m_coverPng = std::move(coverPng);
        change.m_thumbnailPng = std::move(thumbnailPng);
        return change;
    }
    static ProjectCoverChange remove()
    {
        ProjectCoverChange change;
        change.m_kind = ProjectCoverChangeKind::remove;
        return change;
    }

    ProjectCoverChangeKind kind() const { return m_kind; }
    // Given only with replace.
    const std::optional<QByteArray> &coverPng() const { return m_coverPng; }
    const std::optional<QByteArray> &thumbnailPng() const { return m_thumbnailPng; }

    friend bool operator==(const ProjectCoverChange &, const ProjectCoverChange &) = default;

private:
    ProjectCoverChangeKind m_kind = ProjectCoverChangeKind::unchanged;
    std::optional<QByteArray> m_coverPng;
    std::optional<QByteArray> m_thumbnailPng;
};

} // namespace morvane
