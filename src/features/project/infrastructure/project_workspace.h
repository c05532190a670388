// The temporary working folder of an open project: its layout, its JSON files, chapters and
// chapter order, and the whole folder as a bundle and back. Holds nothing but the folder's
// location; any number of instances may point at one folder.
#pragma once

#include "core/base/work_progress.h"
#include "core/model/morvane_document.h"
#include "core/model/project_json.h"
#include "features/project/domain/book_outline.h"
#include "features/project/domain/morvane_project_bundle.h"

#include <QFuture>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace morvane {

struct FileStamp;

class ProjectWorkspace
{
public:
    explicit ProjectWorkspace(QString root);

    const QString &root() const { return m_root; }
    bool operator==(const ProjectWorkspace &) const = default;

    // New working folders in the system temporary folder: private to the user (0700) and named
    // with an unguessable suffix, since they hold the decrypted book. Throw MorvaneException.
    static QString createOpenFolder();
    static QString createNewProjectFolder(const QString &creationSuffix);
    // Removes a working folder made by the two above (anything else is left alone) and forgets
    // what was kept for it. The caller waits for ProjectWriteQueue::of(root).whenSettled() first.
    static void removeFolder(const QString &root);

    // Throws UnsafePathException when `relative` is not a plain path inside the folder.
    QString absolutePath(const QString &relative) const;

    // None when the file is missing or is not a JSON object; throws MorvaneException when it is
    // not JSON at all.
    std::optional<Json> readJson(const QString &relative) const;
    // Creates the parent folders; replaces the file atomically.
    void writeJson(const QString &relative, const Json &value) const;

    // "content/documents/" + id + ".json"; throws UnsafePathException for an id that is not a
    // safe file name, so no id from a project file is ever joined into a path unchecked.
    static QString documentPath(const QString &chapterId);
    // The chapter; ChapterUnreadableException (chapter_unreadable.h) saying why when its file is
    // missing, cannot be opened, is no JSON, holds no object or no chapter.
    MorvaneDocument readChapter(const QString &chapterId) const;
    // None when the file is missing or not an object; ChapterUnreadableException when damaged.
    std::optional<MorvaneDocument> readDocument(const QString &chapterId) const;
    // None whenever the chapter cannot be read, for a caller that only names it.
    std::optional<MorvaneDocument> readDocumentIfReadable(const QString &chapterId) const;
    // The chapter's file as it lies; fails as readChapter does when it is missing or cannot be
    // opened.
    QByteArray readChapterFile(const QString &chapterId) const;
    // What readChapter makes of such a file's bytes.
    static MorvaneDocument decodeChapterFile(const QString &chapterId, const QByteArray &bytes);
    // The chapter writes below fail with FileWriteException naming the chapter by its title.
    // Writes the chapter's file as writeJson writes one, in its file form; each block's characters
    // are added to `progress`, when given, once the block is on its way to the disk.
    void writeChapter(const MorvaneDocument &document, WorkProgress *progress = nullptr) const;
    // Serialises and writes the chapter in a "morvane-document-save" worker, in the folder's
    // write order (after any packing already queued, before any packing requested later).
    QFuture<void> writeDocument(const MorvaneDocument &document) const;
    // Synchronous form, for a caller that already runs in a worker of this folder's queue.
    static void writeDocumentFile(const QString &absolutePath, const MorvaneDocument &document);
    // The same with the chapter already serialised; `title` names it in a failure.
    static void writeDocumentText(
        const QString &absolutePath, const QByteArray &text, const QString &title);
    // The title a chapter's file gives, read only as far as the title; empty when it gives none.
    static QString titleInChapterText(const QByteArray &text);

    QStringList readOrder() const;
    void writeOrder(const QStringList &chapterIds) const;
    // The chapters of the order with their titles; ids that cannot be file names (from a book
    // written elsewhere) are left out. A chapter whose file is missing, cannot be opened, holds
    // no object or is damaged before its title keeps its place, marked unreadable with why.
    // Reads only as far as each title.
    BookOutline readOutline() const;
    // The ids of the order that cannot be file names: such chapters are never opened.
    QStringList unusableChapterIds() const;
    // What the author is told about them, in Russian; empty when there are none.
    QString unusableChaptersNotice() const;

    // Replaces or appends the given keys of the manifest, keeping the order of the others;
    // nothing happens when the manifest is missing or not an object.
    void updateManifest(const Json &values) const;

    // Every regular file of the folder (symbolic links are not followed) except the history
    // cache and libgit2's temporary files. The two halves are what a packing reads: the content,
    // and ".git" alone.
    MorvaneProjectBundle toBundle() const;
    MorvaneProjectBundle toContentBundle() const;
    // Called for each file before it is read, with its path in the folder and its stamp as the
    // walk found it: bytes to take instead of reading it, or none to read it.
    using KnownBytes = std::function<std::optional<QByteArray>(
        const QString &relative, const FileStamp &stamp)>;
    MorvaneProjectBundle toContentBundle(const KnownBytes &known) const;
    // The content as `earlier` holds it, with the files `changed` names (relative paths) taken
    // from the folder again: each is read, or left out when it is gone or is not a file the
    // content holds.
    MorvaneProjectBundle toContentBundle(
        const MorvaneProjectBundle &earlier, const QSet<QString> &changed) const;
    MorvaneProjectBundle toHistoryBundle() const;
    // ".git" with the files `unread` names listed without their bytes, for a packing that holds
    // them sealed already.
    MorvaneProjectBundle toHistoryBundle(const std::function<bool(const QString &)> &unread) const;

    // Writes every entry, creating folders and replacing files. The folder is a scratch copy (the
    // project file is the durable one), so these writes are not synced one by one.
    void restoreFrom(const MorvaneProjectBundle &bundle) const;

private:
    enum class Scope { everything, content, history };
    MorvaneProjectBundle collect(Scope scope, const KnownBytes &known = {}) const;

    QString m_root;
};

} // namespace morvane
