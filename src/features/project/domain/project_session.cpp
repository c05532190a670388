/*
 * Holds the values of an open project and makes changed copies of them. The cover and its
 * thumbnail are changed together, while the session a copy is made from stays as it was.
 */
#include "features/project/domain/project_session.h"

namespace morvane {

ProjectSession::ProjectSession(QString projectId, QString title, QString author, QString filePath,
    QString workspacePath, MorvaneDocument entryDocument, PageSetup pageSetup,
    DocumentAppearance documentAppearance, std::optional<ProjectCover> cover,
    std::optional<QByteArray> coverThumbnail)
    : m_projectId(std::move(projectId))
    , m_title(std::move(title))
    , m_author(std::move(author))
    , m_filePath(std::move(filePath))
    , m_workspacePath(std::move(workspacePath))
    , m_entryDocument(std::move(entryDocument))
    , m_pageSetup(pageSetup)
    , m_documentAppearance(documentAppearance)
    , m_cover(std::move(cover))
    , m_coverThumbnail(std::move(coverThumbnail))
{ }

ProjectSession ProjectSession::withCover(
    ProjectCover cover, std::optional<QByteArray> coverThumbnail) const
{
    ProjectSession copy = *this;
    copy.m_cover = std::move(cover);
    // Assigned even when empty, so that the previous cover's thumbnail does not stay beside the
    // new cover.
    copy.m_coverThumbnail = std::move(coverThumbnail);
    return copy;
}

ProjectSession ProjectSession::withoutCover() const
{
    // Both fields are reset, since a thumbnail left behind would still be handed out by
    // coverThumbnail().
    ProjectSession copy = *this;
    copy.m_cover.reset();
    copy.m_coverThumbnail.reset();
    return copy;
}

} // namespace morvane
