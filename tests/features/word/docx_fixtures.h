// Word files made by hand for the import tests: packages from parts, the XML a word processor
// writes around a body, and the container of Word's own older files.
#pragma once

#include "features/word/infrastructure/docx_names.h"
#include "features/word/infrastructure/docx_zip.h"
#include "support/raw_zip.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace morvane::test {

inline QByteArray wordDocumentXml(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
           "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\">"
           "<w:body>"
        + body + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>";
}

inline QByteArray wordStylesXml(const QByteArray &styles)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        + styles + "</w:styles>";
}

inline QByteArray wordNumberingXml(const QByteArray &numbering)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        + numbering + "</w:numbering>";
}

inline QByteArray wordRelsXml(const QByteArray &relationships)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        + relationships + "</Relationships>";
}

struct WordParts
{
    QByteArray body;
    QByteArray styles;
    QByteArray numbering;
    QByteArray relationships;
    QByteArray coreTitle;
};

// A package a word processor might write: only the parts given (the body always).
inline QByteArray wordPackage(const WordParts &parts)
{
    QList<DocxZip::Part> zipParts {
        { docx::kContentTypesPart, "<Types/>" },
        { docx::kDocumentPart, wordDocumentXml(parts.body) },
    };
    if (!parts.styles.isNull())
        zipParts.append({ docx::kStylesPart, wordStylesXml(parts.styles) });
    if (!parts.numbering.isNull())
        zipParts.append({ docx::kNumberingPart, wordNumberingXml(parts.numbering) });
    if (!parts.relationships.isNull())
        zipParts.append({ docx::kDocumentRelsPart, wordRelsXml(parts.relationships) });
    if (!parts.coreTitle.isNull())
        zipParts.append({ docx::kCorePropertiesPart,
            "<?xml version=\"1.0\"?><cp:coreProperties "
            "xmlns:cp=\"http://schemas.openxmlformats.org/"
            "package/2006/metadata/core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
            "<dc:title>"
                + parts.coreTitle + "</dc:title></cp:coreProperties>" });
    return DocxZip::build(zipParts);
}

// Markup the XML reader is handed whole, each held to its size from "<" to ">".
struct HeldMarkup
{
    const char *name;
    QByteArray open;
    QByteArray close;
    qint64 limit;
    QString refusal;

    // One of `bytes` from its "<" to its ">", `inside` repeated in it and "x" after.
    QByteArray of(qint64 bytes, const QByteArray &inside = "x") const
    {
        const qint64 room = bytes - open.size() - close.size();
        return open + inside.repeated(room / inside.size())
            + QByteArray(int(room % inside.size()), 'x') + close;
    }
};
QList<HeldMarkup> heldMarkup();

// A compound file, the container Word keeps password-protected documents and its old format in,
// with a directory entry for each named stream.
QByteArray compoundFile(const QStringList &streams);
} // namespace morvane::test
