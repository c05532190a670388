// How a snapshot reads in the history: its kind, title and description, from the named version on
// it or else from its commit message (older message forms included).
#pragma once

#include "features/history/domain/project_history.h"

#include <QString>

#include <optional>

namespace morvane {

struct HistoryCommitDescription
{
    ProjectHistoryKind kind;
    QString title;
    QString description;
    friend bool operator==(const HistoryCommitDescription &,
                           const HistoryCommitDescription &) = default;
};

HistoryCommitDescription describeHistoryCommit(const QString &message,
                                               const std::optional<QString> &versionName,
                                               const std::optional<QString> &versionComment);

ProjectHistoryDocumentChangeKind historyDocumentChangeKind(const QString &kind);

} // namespace morvane
