// Failures of the Word export and import that reach the author, each with its Russian message.
#pragma once

#include "core/base/morvane_exception.h"

namespace morvane {

// The book cannot be exported as it is (no chapters).
MORVANE_DECLARE_EXCEPTION(WordExportException, MorvaneException)
// The picked file is refused: not a Word document, damaged, too large or unsafe. Nothing changed.
MORVANE_DECLARE_EXCEPTION(WordFormatException, MorvaneException)
// The import was left before it ended (the book closed, the program is closing). Nothing changed.
MORVANE_DECLARE_EXCEPTION(WordImportCanceledException, MorvaneException)

} // namespace morvane
