// A temporary project working folder for the history tests: a manifest, chapter files in the
// stored JSON form, other project files, and a few looks into the repository through libgit2.
#pragma once

#include "core/model/project_json.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace morvane::test {

struct RunSpec
{
    QString text;
    QStringList marks = {};
};

// A paragraph block in the stored chapter form.
Json paragraph(const QString &id, const QList<RunSpec> &runs, const Json &metadata = Json::object(),
               const QString &type = QStringLiteral("paragraph"));
Json paragraph(const QString &id, const QString &text);
Json chapter(const QString &id, const QString &title, const QList<Json> &blocks);

class HistoryFolder
{
public:
    HistoryFolder();

    QString path() const { return m_dir.path(); }
    QString filePath(const QString &relative) const;

    void writeFile(const QString &relative, const QByteArray &bytes) const;
    void writeJson(const QString &relative, const Json &value) const;
    void removeFile(const QString &relative) const;
    QByteArray readFile(const QString &relative) const;

    // A small book: manifest titled `title`, order and the chapters given.
    void writeBook(const QString &title, const QList<Json> &chapters) const;
    void writeChapter(const Json &chapter) const;

    // HEAD's commit id, its parent ids, its message and the paths of its tree.
    QString headId() const;
    QStringList parentsOf(const QString &commitId) const;
    QString messageOf(const QString &commitId) const;
    QStringList treePaths(const QString &commitId) const;
    // The id of a commit's tree.
    QString treeOf(const QString &commitId) const;
    int commitCount() const;
    // The commit a tag points at, or none.
    std::optional<QString> tagTarget(const QString &tag) const;
    // The raw message of an annotated tag, or none for a lightweight or missing one.
    std::optional<QByteArray> tagMessage(const QString &tag) const;
    QStringList tagNames() const;
    // Creates an annotated tag with a raw message on HEAD.
    void tagHeadWithMessage(const QString &name, const QByteArray &message) const;

private:
    QTemporaryDir m_dir;
};

// Waits for a history operation and returns its result (rethrowing its failure).
template<typename T>
T await(QFuture<T> future)
{
    future.waitForFinished();
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

} // namespace morvane::test
