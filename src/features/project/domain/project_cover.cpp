/*
 * Converts a cover to and from its JSON object. Both directions must use the same two keys: if one
 * were renamed on one side only, a cover written here would read back as none.
 */
#include "features/project/domain/project_cover.h"

#include "core/model/project_json.h"

namespace morvane {

std::optional<ProjectCover> ProjectCover::fromJson(const Json &value)
{
    std::optional<QString> path = json::optionalString(value, "path");
    std::optional<QString> thumbnailPath = json::optionalString(value, "thumbnailPath");
    if (!path || !thumbnailPath)
        return std::nullopt;
    return ProjectCover(std::move(*path), std::move(*thumbnailPath));
}

Json ProjectCover::toJson() const
{
    Json object = Json::object();
    object["path"] = json::toStd(m_path);
    object["thumbnailPath"] = json::toStd(m_thumbnailPath);
    return object;
}

} // namespace morvane
