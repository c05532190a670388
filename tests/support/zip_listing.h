// An archive as an independent reader sees it: Python's own ZIP module checks every entry (CRC
// included) and lists each one's name, compression method and SHA-256, in path order.
#pragma once

#include "features/project/domain/morvane_project_bundle.h"

#include <QByteArray>
#include <QString>

namespace morvane::test {

// "<python failed: …>" when Python refuses the archive.
QString pythonZipListing(const QByteArray &archive);
// The listing pythonZipListing gives for an archive holding `bundle`, every entry deflated.
QString expectedZipListing(const MorvaneProjectBundle &bundle);

} // namespace morvane::test
