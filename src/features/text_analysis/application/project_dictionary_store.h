// Where the book's own word list is kept. Both operations finish later; a failure arrives as the
// future's exception.
#pragma once

#include "core/base/morvane_exception.h"

#include <QFuture>
#include <QStringList>

namespace morvane {

// The word list could not be read; the message is Russian.
MORVANE_DECLARE_EXCEPTION(ProjectDictionaryException, MorvaneException)

class ProjectDictionaryStore
{
public:
    virtual ~ProjectDictionaryStore() = default;

    // The stored words in order; an empty list when nothing is stored yet.
    virtual QFuture<QStringList> load() const = 0;
    // Replaces the stored list with `words`, as given.
    virtual QFuture<void> save(const QStringList &words) const = 0;
};

} // namespace morvane
