// Puts the spelling library's replacement candidates for a misspelt word into the order a writer
// wants to see them.
#pragma once

#include <QString>
#include <QStringList>

namespace morvane {

class SuggestionRanker
{
public:
    virtual ~SuggestionRanker() = default;
    // The candidates, each at most once, best first.
    virtual QStringList rank(const QString &word, const QStringList &suggestions) const = 0;
};

} // namespace morvane
