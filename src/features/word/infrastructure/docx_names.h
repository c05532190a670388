// The fixed names of a Word package that its writer and reader share: part paths, XML namespaces,
// relationship and content types.
#pragma once

#include <QString>

namespace morvane::docx {

inline const QString kContentTypesPart = QStringLiteral("[Content_Types].xml");
inline const QString kPackageRelsPart = QStringLiteral("_rels/.rels");
inline const QString kDocumentPart = QStringLiteral("word/document.xml");
inline const QString kDocumentRelsPart = QStringLiteral("word/_rels/document.xml.rels");
inline const QString kStylesPart = QStringLiteral("word/styles.xml");
inline const QString kNumberingPart = QStringLiteral("word/numbering.xml");
inline const QString kCorePropertiesPart = QStringLiteral("docProps/core.xml");
inline const QString kFootnotesPart = QStringLiteral("word/footnotes.xml");
inline const QString kEndnotesPart = QStringLiteral("word/endnotes.xml");

inline const QString kWordNs
    = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
// The same vocabulary under the namespace of the standard's strict variant.
inline const QString kWordStrictNs
    = QStringLiteral("http://purl.oclc.org/ooxml/wordprocessingml/main");
inline const QString kRelationshipsNs
    = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
inline const QString kRelationshipsStrictNs
    = QStringLiteral("http://purl.oclc.org/ooxml/officeDocument/relationships");
inline const QString kPackageRelationshipsNs
    = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
inline const QString kContentTypesNs
    = QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types");
// Alternatives for readers of different ages (a drawing and its older form).
inline const QString kMarkupCompatibilityNs
    = QStringLiteral("http://schemas.openxmlformats.org/markup-compatibility/2006");
inline const QString kDublinCoreNs = QStringLiteral("http://purl.org/dc/elements/1.1/");

inline const QString kOfficeDocumentRelType = QStringLiteral(
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument");
inline const QString kStylesRelType
    = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles");
inline const QString kNumberingRelType = QStringLiteral(
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering");
inline const QString kHyperlinkRelType = QStringLiteral(
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink");

// One relationship of a part's ".rels": `target` is a part path, or a URL when `external`.
struct Relationship
{
    QString id;
    QString type;
    QString target;
    bool external = false;
};

} // namespace morvane::docx
