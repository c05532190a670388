// The application's own typefaces (Inter for the interface, Literata for the manuscript, Cormorant
// Garamond for the lettering of the drawn template covers), loaded from the program's resources so
// that text measures the same on every machine.
#pragma once

#include <QString>

namespace morvane {

inline const QString kInterfaceFontFamily = QStringLiteral("Inter");
inline const QString kManuscriptFontFamily = QStringLiteral("Literata");
inline const QString kCoverLetteringFontFamily = QStringLiteral("Cormorant Garamond");

// Makes the program's compiled-in resources (fonts, icons) reachable under ":/".
void ensureMorvaneResources();

// Registers the bundled fonts once; true when both families are available afterwards.
bool loadMorvaneFonts();

} // namespace morvane
