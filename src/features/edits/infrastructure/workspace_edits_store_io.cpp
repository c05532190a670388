#include "features/edits/infrastructure/workspace_edits_store_io.h"

#include "core/base/background.h"
#include "core/io/atomic_file.h"
#include "core/model/project_json.h"
#include "features/project/infrastructure/project_write_queue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace morvane {
namespace {

const QString kRelativePath = QStringLiteral("content/edits.json");

QString unreadable(const QString &reason)
{
    return QStringLiteral("Не удалось прочитать файл предложенных правок: ") + reason;
}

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
    if (edit.anchorBlockId())
        object["anchorBlockId"] = json::toStd(*edit.anchorBlockId());
    return object;
}

std::optional<BookEdit> decodeEdit(const Json &object)
{
    const auto id = json::optionalString(object, "id");
    const auto chapterId = json::optionalString(object, "chapterId");
    const auto kindName = json::optionalString(object, "kind");
    if (!id || !chapterId || !kindName)
        return std::nullopt;
    auto kind = bookEditKindFromName(kindName->toStdString());
    if (!kind)
        return std::nullopt;
    const auto anchorBlockId = json::optionalString(object, "anchorBlockId");
    // An insert after a whole block is what an append is.
    if (*kind == BookEditKind::insert && anchorBlockId)
        kind = BookEditKind::append;
    const auto createdAt = json::optionalString(object, "createdAt");
    const auto time = createdAt ? UtcTime::parseIso(*createdAt) : std::nullopt;
    return BookEdit(*id, *chapterId, *kind, json::stringOr(object, "snippet"),
        json::stringOr(object, "replacement"), json::stringOr(object, "reason"),
        time.value_or(UtcTime()), anchorBlockId);
}

} // namespace

WorkspaceEditsStore::WorkspaceEditsStore(QString workingFolder)
    : m_workingFolder(std::move(workingFolder))
    , m_filePath(QDir(m_workingFolder).filePath(kRelativePath))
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
    QString error;
    const std::optional<Json> file = json::parse(text, &error);
    if (!file)
        throw EditsStoreException(unreadable(error));
    if (!file->is_object())
        throw EditsStoreException(unreadable(QStringLiteral("в файле нет объекта правок.")));
    const auto list = file->find("edits");
    if (list == file->end() || !list->is_array())
        throw EditsStoreException(unreadable(QStringLiteral("в файле нет списка правок.")));
    QList<BookEdit> edits;
    for (const Json &entry : *list) {
        if (!entry.is_object())
            continue;
        if (auto edit = decodeEdit(entry))
            edits.append(*edit);
    }
    return edits;
}

QFuture<QList<BookEdit>> WorkspaceEditsStore::load() const
{
    return runWorker(QStringLiteral("morvane-edits-load"), [path = m_filePath] {
        QFile file(path);
        if (!file.exists())
            return QList<BookEdit>();
        if (!file.open(QIODevice::ReadOnly))
            throw EditsStoreException(unreadable(file.errorString()));
        return decode(file.readAll());
    });
}

QFuture<void> WorkspaceEditsStore::save(const QList<BookEdit> &edits) const
{
    const QByteArray bytes = encode(edits);
    return ProjectWriteQueue::of(m_workingFolder)
        .enqueue(QStringLiteral("morvane-edits-save"), [path = m_filePath, bytes] {
            if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
                throw FileWriteException(
                    QStringLiteral("Не удалось создать папку для файла правок: ") + path);
            }
            writeFileAtomically(path, bytes);
        });
}

std::optional<WorkspaceEditsStore> createWorkspaceEditsStore(const QString &workingFolder)
{
    if (workingFolder.isEmpty())
        return std::nullopt;
    return WorkspaceEditsStore(workingFolder);
}

} // namespace morvane
