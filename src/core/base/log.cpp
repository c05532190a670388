/*
 * Defines the logging categories that messages are filed under, one for each area of the program.
 */
#include "core/base/log.h"

namespace morvane {

// QtInfoMsg is the lowest level on by default: qCDebug(lcApp) stays silent and qCInfo(lcApp)
// prints, unless a filter rule for "morvane.app" overrides it.
Q_LOGGING_CATEGORY(lcApp, "morvane.app", QtInfoMsg)
Q_LOGGING_CATEGORY(lcProject, "morvane.project", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHistory, "morvane.history", QtInfoMsg)
Q_LOGGING_CATEGORY(lcEditor, "morvane.editor", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSpell, "morvane.spell", QtInfoMsg)
Q_LOGGING_CATEGORY(lcWorkspace, "morvane.workspace", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAgent, "morvane.agent", QtInfoMsg)
Q_LOGGING_CATEGORY(lcExport, "morvane.export", QtInfoMsg)

} // namespace morvane
