/*
 * Turns the list of edit proposals into project JSON and back, and ties both conversions to one
 * path in the working folder. The factory gives a store for a non-empty folder, and `open` hands
 * the two static conversions to the shared project file class. Decoding works entry by entry, so
 * one bad entry does not cost the others.
 */
#include "features/edits/infrastructure/workspace_edits_store_io.h"

#include "core/model/project_json.h"
#include "features/project/application/project_file_json.h"

#include <QDir>

namespace morvane {
namespace {

Json encodeEdit(const BookEdit &edit)
{
    Json object = Json::object();
    object["id"] = json::toStd(edit.id());
    object["chapterId"] = json::toStd(edit.chapterId());
    object["kind"] = bookEditKindName(edit.kind());
    object["snippet"] = json::toStd(edit.snippet());
    object["replacement"] = json::toStd(edit.replacement());
    object["reason"] = json::toStd(edit.reason());
    object["createdAt"] = json::toStd(edit.createdAt().toIsoString());
    // The key is left out when there is no anchor block. Its presence carries meaning: on reading,
    // it turns an insert into an append.
    if (edit.anchorBlockId())
        object["anchorBlockId"] = json::toStd(*edit.anchorBlockId());
    return object;
}

std::optional<BookEdit> decodeEdit(const Json &object)
{
    const auto id = json::optionalString(object, "id");
    const auto chapterId = json::optionalString(object, "chapterId");
    const auto kindName = json::optionalString(object, "kind");
    // Only these three fields are required; texts and time have fallbacks. A dropped entry is
    // absent from the decoded list, so encoding that list again does not write it back.
    if (!id || !chapterId || !kindName)
        return std::nullopt;
    auto kind = bookEditKindFromName(kindName->toStdString());
    if (!kind)
        return std::nullopt;
    const auto anchorBlockId = json::optionalString(object, "anchorBlockId");
    // An insert after a whole block is what an append is.
    if (*kind == BookEditKind::insert && anchorBlockId)
        kind = BookEditKind::append;
    // A missing or unparsable time gives a default UtcTime instead of rejecting the entry.
    const auto createdAt = json::optionalString(object, "createdAt");
    const auto time = createdAt ? UtcTime::parseIso(*createdAt) : std::nullopt;
    return BookEdit(*id, *chapterId, *kind, json::stringOr(object, "snippet"),
        json::stringOr(object, "replacement"), json::stringOr(object, "reason"),
        time.value_or(UtcTime()), anchorBlockId);
}

} // namespace

// The path is built from the member, not the parameter, which has been moved from by then. This
// relies on m_workingFolder being declared before m_filePath.
WorkspaceEditsStore::WorkspaceEditsStore(QString workingFolder)
    : m_workingFolder(std::move(workingFolder))
    , m_filePath(QDir(m_workingFolder).filePath(QLatin1String(kRelativePath)))
{ }

QByteArray WorkspaceEditsStore::encode(const QList<BookEdit> &edits)
{
    Json list = Json::array();
    for (const BookEdit &edit : edits)
        list.push_back(encodeEdit(edit));
    Json file = Json::object();
    file["schemaVersion"] = 1;
    file["edits"] = std::move(list);
    return json::toProjectText(file);
}

QList<BookEdit> WorkspaceEditsStore::decode(const QByteArray &text)
{
    // Its version is not looked at: a file of a newer program is read as far as it can be.
    const Json file = project_file_json::openObject(text);
    QList<BookEdit> edits;
    for (const Json &entry : project_file_json::requireList(file, "edits")) {
        if (!entry.is_object())
            continue;
        if (auto edit = decodeEdit(entry))
            edits.append(*edit);
    }
    return edits;
}

std::unique_ptr<BookEditsFile> WorkspaceEditsStore::open() const
{
    return std::make_unique<BookEditsFile>(m_workingFolder,
        ProjectFileFormat<QList<BookEdit>> { QLatin1String(kRelativePath), &decode, &encode });
}

std::optional<WorkspaceEditsStore> createWorkspaceEditsStore(const QString &workingFolder)
{
    if (workingFolder.isEmpty())
        return std::nullopt;
    return WorkspaceEditsStore(workingFolder);
}

} // namespace morvane
