// Which link targets the book lets through to other programs (Word and PDF files, a click in the
// manuscript): web pages and mail addresses only, never a local file or a script.
#pragma once

#include <QStringView>

namespace morvane {

// An http, https or mailto URL (scheme compared without regard to case) with something after the
// scheme; white space around it is not allowed.
bool isAllowedLinkTarget(QStringView target);

} // namespace morvane
