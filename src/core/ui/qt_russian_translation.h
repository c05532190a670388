// Qt's own texts in Russian: the file dialogs, message boxes and the text fields' context menu
// come from Qt, and the author must meet them in the same language as the rest of the program.
#pragma once

class QCoreApplication;

namespace morvane {

// Loads Qt's Russian translation (Debian's qt6-translations-l10n) into `application`, then our
// own small catalogue of the Qt texts it leaves in English (the file types of the file dialogs),
// and makes Russian the default locale. Gives false when either could not be loaded; whatever
// was loaded stays.
bool installQtRussianTranslation(QCoreApplication &application);

} // namespace morvane
