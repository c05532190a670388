// Chapters of Russian prose and a page editor around them for widget tests.
#pragma once

#include "core/model/morvane_document.h"
#include "features/editor/presentation/virtualized_document_editor.h"

#include <QString>

#include <memory>

namespace morvane::test {

// A paragraph of `sentences` sentences of ordinary inflected prose, varied by `seed`.
QString prose(int sentences, int seed = 0);
// Paragraphs "p0", "p1", … of 1 to 4 sentences each, under a heading "h".
MorvaneDocument proseChapter(int paragraphs, const QString &id = QStringLiteral("ch"));

// A small page (text column 400 × 300 px) so that a few paragraphs fill several pages.
PageGeometry smallPage();
VirtualizedDocumentEditorSettings settingsFor(const PageGeometry &geometry = smallPage());

} // namespace morvane::test
