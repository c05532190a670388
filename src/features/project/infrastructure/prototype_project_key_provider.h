// Supplies the one key that seals every project file. The key is a setting: the environment
// variable MORVANE_PROJECT_KEY (64 hexadecimal digits) when it is set, otherwise the built-in
// default, so that files written by one installation open in another. It is never logged.
#pragma once

#include "core/base/morvane_exception.h"
#include "features/project/domain/project_key.h"

#include <QString>

namespace morvane {

MORVANE_DECLARE_EXCEPTION(ProjectKeyException, MorvaneException)

class PrototypeProjectKeyProvider
{
public:
    static constexpr const char *kEnvironmentVariable = "MORVANE_PROJECT_KEY";

    // Throws ProjectKeyException when the variable is set but is not 64 hexadecimal digits: a
    // wrong key must not be replaced silently, or files would be sealed with a key nobody expects.
    ProjectKey projectKey() const;

    // The same rule for a given setting text; an empty text means the built-in default.
    static ProjectKey keyFromSetting(const QString &setting);
};

} // namespace morvane
