// A book's project file as the program seals it, written without the program's own creation (no
// history yet): for the tests and their helper programs that open a real file. Whole here, so that
// a helper program builds it without the tests' support library and its main().
#pragma once

#include "core/model/document_json_codec.h"
#include "core/model/morvane_document.h"
#include "core/model/project_json.h"
#include "features/project/infrastructure/mrv_container_codec.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace morvane::test {

// The sealed bytes of a book of these chapters, in this order, the first one the entry chapter.
inline QByteArray sealedBook(
    const QString &projectId, const QString &title, const QList<MorvaneDocument> &chapters)
{
    Json manifest = Json::object();
    manifest["schemaVersion"] = 1;
    manifest["projectId"] = projectId.toStdString();
    manifest["title"] = title.toStdString();
    manifest["author"] = "Анна";
    manifest["entryDocumentId"] = chapters.constFirst().id().toStdString();
    Json order = Json::object();
    order["schemaVersion"] = 1;
    Json ids = Json::array();
    for (const MorvaneDocument &chapter : chapters)
        ids.push_back(chapter.id().toStdString());
    order["documents"] = ids;
    QList<MorvaneProjectBundle::Entry> files {
        { QStringLiteral("manifest.json"), json::toProjectText(manifest) },
        { QStringLiteral("content/order.json"), json::toProjectText(order) },
    };
    for (const MorvaneDocument &chapter : chapters) {
        files.append({ QStringLiteral("content/documents/") + chapter.id() + QStringLiteral(".json"),
            DocumentJsonCodec::encodeText(chapter) });
    }
    return MrvContainerCodec().encodeInPlace(
        MorvaneProjectBundle(files), PrototypeProjectKeyProvider().projectKey());
}

} // namespace morvane::test
