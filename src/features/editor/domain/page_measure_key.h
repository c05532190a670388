// The name of one chapter's pages as planDocumentPages sets them: a digest of everything those
// pages depend on (the chapter's blocks, the page setup, the appearance, the fonts the text is
// shaped with and the program that shapes it). Pages remembered under a key are the pages a new
// measurement would give, so a chapter measured before need not be shaped again; anything that
// could change a line break changes the key.
#pragma once

#include "core/model/document_appearance.h"
#include "core/model/morvane_document.h"
#include "core/model/page_geometry.h"

#include <QByteArray>
#include <QByteArrayView>

namespace morvane {

// 32 bytes. Safe on any thread.
QByteArray pageMeasureKey(const MorvaneDocument &document, const DocumentAppearance &appearance,
    const PageGeometry &geometry);

// The same for the chapter as its file holds it: the file's bytes decode to one chapter whatever
// the run (the decoding is part of the program's build), so the key of the file names its pages
// as well, without the chapter being decoded. Never equal to a key of blocks.
QByteArray pageMeasureKeyOfFile(
    QByteArrayView chapterFile, const DocumentAppearance &appearance, const PageGeometry &geometry);

// The part of every key that is the same for a whole run of the program: the program's build,
// the Qt it shapes with and the fonts it finds. Worked out once, on first use.
const QByteArray &measurementIdentity();

} // namespace morvane
