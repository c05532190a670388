// The writing skill and the reference guides that ship with the program as resources: the skill
// text, assembled once and wrapped for the system message, and each guide by topic.
#pragma once

#include <QFuture>
#include <QString>

#include <functional>
#include <optional>

namespace morvane {

// Reads a text asset by its path ("assets/agent_skills/..."); throws when it cannot.
using AssetBundle = std::function<QString(const QString &assetPath)>;

// The program's own resources.
QString readRootAsset(const QString &assetPath);

// Without a bundle the text is assembled once per run of the program and kept, failure included.
QFuture<QString> loadEmbeddedWritingSkill(const std::optional<AssetBundle> &bundle = std::nullopt);
// The guide trimmed of outer white space. An unknown topic fails with "Unknown writing guide".
QFuture<QString> loadEmbeddedWritingGuide(
    const QString &topicId, const std::optional<AssetBundle> &bundle = std::nullopt);

} // namespace morvane
