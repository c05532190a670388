// The open project as the shell and the workspace see it; made by opening or creating a project
// and replaced by a copy after the settings are saved.
#pragma once

#include "core/base/value_copy.h"
#include "core/model/document_appearance.h"
#include "core/model/morvane_document.h"
#include "core/model/page_setup.h"
#include "features/project/domain/project_cover.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace morvane {

class ProjectSession
{
public:
    ProjectSession(QString projectId, QString title, QString author, QString filePath,
        QString workspacePath, MorvaneDocument entryDocument, PageSetup pageSetup,
        DocumentAppearance documentAppearance, std::optional<ProjectCover> cover,
        std::optional<QByteArray> coverThumbnail);

    const QString &projectId() const { return m_projectId; }
    const QString &title() const { return m_title; }
    // May be empty.
    const QString &author() const { return m_author; }
    // Absolute path of the ".mrv" project file.
    const QString &filePath() const { return m_filePath; }
    // Absolute path of the temporary working folder.
    const QString &workspacePath() const { return m_workspacePath; }
    // The chapter shown first when the project opens.
    const MorvaneDocument &entryDocument() const { return m_entryDocument; }
    const PageSetup &pageSetup() const { return m_pageSetup; }
    const DocumentAppearance &documentAppearance() const { return m_documentAppearance; }
    const std::optional<ProjectCover> &cover() const { return m_cover; }
    // PNG bytes of the cover thumbnail as read from the working folder.
    const std::optional<QByteArray> &coverThumbnail() const { return m_coverThumbnail; }

    // Copies after a settings save; project id, file, working folder and entry chapter are
    // always kept.
    ProjectSession withTitle(QString title) const
    {
        return copyWithField(*this, &ProjectSession::m_title, std::move(title));
    }
    ProjectSession withAuthor(QString author) const
    {
        return copyWithField(*this, &ProjectSession::m_author, std::move(author));
    }
    ProjectSession withPageSetup(PageSetup pageSetup) const
    {
        return copyWithField(*this, &ProjectSession::m_pageSetup, std::move(pageSetup));
    }
    ProjectSession withDocumentAppearance(DocumentAppearance appearance) const
    {
        return copyWithField(*this, &ProjectSession::m_documentAppearance, std::move(appearance));
    }
    ProjectSession withCover(ProjectCover cover, std::optional<QByteArray> coverThumbnail) const;
    // No cover and no cover thumbnail.
    ProjectSession withoutCover() const;

    friend bool operator==(const ProjectSession &, const ProjectSession &) = default;

private:
    QString m_projectId;
    QString m_title;
    QString m_author;
    QString m_filePath;
    QString m_workspacePath;
    MorvaneDocument m_entryDocument;
    PageSetup m_pageSetup;
    DocumentAppearance m_documentAppearance;
    std::optional<ProjectCover> m_cover;
    std::optional<QByteArray> m_coverThumbnail;
};

} // namespace morvane
