// Qt's own texts in Russian: the file dialogs, message boxes and the text fields' context menu
// come from Qt, and the author must meet them in the same language as the rest of the program.
#pragma once

class QCoreApplication;

namespace morvane {

// Loads Qt's Russian translation (Debian's qt6-translations-l10n) into `application` and makes
// Russian the default locale, so that dates and sizes in Qt's dialogs read Russian too. Gives
// false, and leaves Qt's English, when the translation is not installed.
bool installQtRussianTranslation(QCoreApplication &application);

} // namespace morvane
