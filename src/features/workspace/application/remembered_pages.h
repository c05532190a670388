// A chapter's pages as planDocumentPages sets them, taken from the user's store of measurements
// when this very chapter was measured before with the same page look, and measured (and kept
// there) otherwise. Reopening a book then shapes only the chapters that changed.
#pragma once

#include "core/model/document_appearance.h"
#include "core/model/morvane_document.h"
#include "core/model/page_geometry.h"
#include "features/workspace/infrastructure/page_measure_cache.h"

#include <QList>

#include <optional>

namespace morvane {

struct RememberedPages
{
    QList<QList<MorvaneBlock>> pages;
    // The chapter was shaped now (and its measurement kept): the store grew.
    bool measured = false;
};

// Safe on any thread. Without a store the chapter is always measured.
RememberedPages rememberedPages(const MorvaneDocument &document,
    const DocumentAppearance &appearance, const PageGeometry &geometry,
    const std::optional<PageMeasureCache> &cache);

// The blocks starting on each page; and the pages of the document that sizes describe, none when
// they do not describe it (a count that does not add up to its blocks).
QList<int> pageSizesOf(const QList<QList<MorvaneBlock>> &pages);
std::optional<QList<QList<MorvaneBlock>>> pagesOfSizes(
    const MorvaneDocument &document, const QList<int> &sizes);

} // namespace morvane
