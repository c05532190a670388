// The text an author is shown for a failure: a MorvaneException's own message (a chapter that
// cannot be read says why without naming its file), otherwise the library's description.
#pragma once

#include <QString>

#include <exception>

namespace morvane {

QString errorText(const std::exception_ptr &error);

} // namespace morvane
