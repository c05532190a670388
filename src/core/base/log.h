// Debug-log categories. Lines keep their fixed Russian prefixes ("Открытие проекта: ", ...) as the
// first words of the message, so that a reader of the log and the tests can find them.
#pragma once

#include <QLoggingCategory>

namespace morvane {

Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcProject)
Q_DECLARE_LOGGING_CATEGORY(lcHistory)
Q_DECLARE_LOGGING_CATEGORY(lcEditor)
Q_DECLARE_LOGGING_CATEGORY(lcSpell)
Q_DECLARE_LOGGING_CATEGORY(lcWorkspace)
Q_DECLARE_LOGGING_CATEGORY(lcAgent)
Q_DECLARE_LOGGING_CATEGORY(lcExport)

} // namespace morvane
