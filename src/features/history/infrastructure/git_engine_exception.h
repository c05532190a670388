// The one failure of the history engine. Failures that libgit2 reports carry "libgit2: " and
// libgit2's own text; the engine's own refusals carry a Russian message.
#pragma once

#include "core/base/morvane_exception.h"

namespace morvane {

class GitEngineException : public MorvaneException
{
public:
    using MorvaneException::MorvaneException;

    // libgit2's last error text behind "libgit2: " (or a generic text when libgit2 left none).
    static GitEngineException fromLastLibGit2Error();

    // "GitEngineException: " and the message, for logs.
    QString describe() const;
};

} // namespace morvane
