// Where the book's cover and its thumbnail lie in the working folder ("/"-separated relative
// paths). They come from the manifest, so they are kept as text here: whoever opens the files
// checks them against the working folder first.
#pragma once

#include "core/model/morvane_metadata.h"

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace morvane {

class ProjectCover
{
public:
    ProjectCover(QString path, QString thumbnailPath)
        : m_path(std::move(path))
        , m_thumbnailPath(std::move(thumbnailPath))
    { }

    // A cover only for an object whose "path" and "thumbnailPath" are both texts; never fails.
    static std::optional<ProjectCover> fromJson(const Json &value);
    Json toJson() const;

    const QString &path() const { return m_path; }
    const QString &thumbnailPath() const { return m_thumbnailPath; }

    friend bool operator==(const ProjectCover &, const ProjectCover &) = default;
    friend size_t qHash(const ProjectCover &cover, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, cover.m_path, cover.m_thumbnailPath);
    }

private:
    QString m_path;
    QString m_thumbnailPath;
};

} // namespace morvane
