// A chapter's text compared word by word with an earlier text of it, with the number of tokens
// that came and went.
#pragma once

#include "features/history/domain/literary_diff_part.h"

#include <QList>
#include <QString>

namespace morvane {

class ProjectHistoryComparison
{
public:
    ProjectHistoryComparison() = default;
    ProjectHistoryComparison(QString title, QList<LiteraryDiffPart> parts, int wordsAdded,
                             int wordsRemoved)
        : m_title(std::move(title))
        , m_parts(std::move(parts))
        , m_wordsAdded(wordsAdded)
        , m_wordsRemoved(wordsRemoved)
    {
    }

    const QString &title() const { return m_title; }
    // Joined: no two neighbours share a kind.
    const QList<LiteraryDiffPart> &parts() const { return m_parts; }
    // Tokens, counted before joining.
    int wordsAdded() const { return m_wordsAdded; }
    int wordsRemoved() const { return m_wordsRemoved; }

    friend bool operator==(const ProjectHistoryComparison &,
                           const ProjectHistoryComparison &) = default;

private:
    QString m_title;
    QList<LiteraryDiffPart> m_parts;
    int m_wordsAdded = 0;
    int m_wordsRemoved = 0;
};

} // namespace morvane
