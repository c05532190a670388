// The text an author is shown for a failure: a MorvaneException's own message, otherwise the
// library's description.
#pragma once

#include <QString>

#include <exception>

namespace morvane {

QString errorText(const std::exception_ptr &error);

} // namespace morvane
