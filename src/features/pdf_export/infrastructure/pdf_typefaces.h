// The two typefaces the PDF is set in and embeds: Literata for the book's text, Inter for chapter
// labels, the running head and the page numbers. Read through an asset loader, so that a missing
// or broken font file is a clear failure rather than a silent fallback to a system font.
#pragma once

#include "features/pdf_export/domain/pdf_block_style.h"

#include <QByteArray>
#include <QFont>
#include <QString>

#include <functional>

class QPaintDevice;

namespace morvane {

// The bytes of an asset by its path in the application's bundle; empty when there is none.
using PdfAssetLoader = std::function<QByteArray(const QString &path)>;

// The program's own bundle (the resources under ":/").
QByteArray loadBundledAsset(const QString &path);

class PdfTypefaces
{
public:
    // Reads every face through `loader` and makes it available to text layout; the same bytes
    // are registered once per process however often this runs. Throws PdfExportException naming
    // the file when one is missing or is no font.
    static PdfTypefaces load(const PdfAssetLoader &loader);

    // The font of a style, measured for `device` (which must work in points, at 72 dpi).
    QFont font(const PdfTextStyle &style, QPaintDevice *device) const;

    const QString &serifFamily() const { return m_serif; }
    const QString &sansFamily() const { return m_sans; }

private:
    QString m_serif;
    QString m_sans;
};

} // namespace morvane
