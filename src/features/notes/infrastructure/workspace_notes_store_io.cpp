/*
 * Converts a list of notes to the JSON text of the notes file and back, and ties both directions
 * to one path inside a working folder. open() passes encode and decode as plain functions to the
 * shared project file store, so neither can use the state of a WorkspaceNotesStore. Reading is
 * strict about the outer object and its list but lenient about single entries, which are skipped
 * one by one.
 */
#include "features/notes/infrastructure/workspace_notes_store_io.h"

#include "core/model/project_json.h"
#include "features/project/application/project_file_json.h"

#include <QDir>

namespace morvane {
namespace {

Json encodeNote(const BookNote &note)
{
    Json object = Json::object();
    object["id"] = json::toStd(note.id());
    // A personal note is written with an explicit null; decodeNote reads a null and a missing key
    // alike.
    object["chapterId"] = note.chapterId() ? Json(json::toStd(*note.chapterId())) : Json(nullptr);
    object["text"] = json::toStd(note.text());
    object["snippet"] = json::toStd(note.snippet());
    object["createdAt"] = json::toStd(note.createdAt().toIsoString());
    return object;
}

std::optional<BookNote> decodeNote(const Json &object)
{
    const auto id = json::optionalString(object, "id");
    const auto text = json::optionalString(object, "text");
    // Without an id or a text there is no usable note: none goes back and decode skips the entry.
    if (!id || !text)
        return std::nullopt;
    std::optional<QString> chapterId;
    const auto chapter = object.find("chapterId");
    if (chapter != object.end() && !chapter->is_null()) {
        // A chapter id of another type rejects the whole entry, so that an anchored note does not
        // come back as a personal one.
        if (!chapter->is_string())
            return std::nullopt;
        chapterId = json::toQString(chapter->get<std::string>());
    }
    const auto createdAt = json::optionalString(object, "createdAt");
    const auto time = createdAt ? UtcTime::parseIso(*createdAt) : std::nullopt;
    // A missing or unreadable time does not cost the note: it falls back to a default UtcTime, as
    // the snippet falls back to its own default.
    return BookNote(*id, chapterId, *text, json::stringOr(object, "snippet"),
        time.value_or(UtcTime()));
}

} // namespace

WorkspaceNotesStore::WorkspaceNotesStore(QString workingFolder)
    : m_workingFolder(std::move(workingFolder))
    , m_filePath(QDir(m_workingFolder).filePath(QLatin1String(kRelativePath)))
{ }

QByteArray WorkspaceNotesStore::encode(const QList<BookNote> &notes)
{
    Json list = Json::array();
    for (const BookNote &note : notes)
        list.push_back(encodeNote(note));
    Json file = Json::object();
    file["schemaVersion"] = 2;
    file["notes"] = std::move(list);
    return json::toProjectText(file);
}

QList<BookNote> WorkspaceNotesStore::decode(const QByteArray &text)
{
    const Json file = project_file_json::openObject(text);
    QList<BookNote> notes;
    for (const Json &entry : project_file_json::requireList(file, "notes")) {
        if (!entry.is_object())
            continue;
        if (auto note = decodeNote(entry))
            notes.append(*note);
    }
    return notes;
}

std::unique_ptr<BookNotesFile> WorkspaceNotesStore::open() const
{
    return std::make_unique<BookNotesFile>(m_workingFolder,
        ProjectFileFormat<QList<BookNote>> { QLatin1String(kRelativePath), &decode, &encode });
}

std::optional<WorkspaceNotesStore> createWorkspaceNotesStore(const QString &workingFolder)
{
    // With an empty folder QDir would resolve the relative path against the current directory, so
    // no store is made.
    if (workingFolder.isEmpty())
        return std::nullopt;
    return WorkspaceNotesStore(workingFolder);
}

} // namespace morvane
