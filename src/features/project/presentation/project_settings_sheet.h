// The project settings sheet: title and author, the cover, the manuscript typography, the
// physical page and the look of the workspace. It edits copies and gives them back as one
// ProjectSettings when the author saves; it stores nothing itself.
#pragma once

#include "features/project/domain/project_settings.h"

#include <QByteArray>
#include <QFuture>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace morvane {

enum class ProjectSettingsTab { general, typography, page, appearance };

// Gives the chosen picture's bytes, or nothing when the author cancels.
using ProjectCoverPicker = std::function<QFuture<std::optional<QByteArray>>()>;

// The system open dialog for one picture ("Изображение": png, jpg, jpeg, webp, gif).
QFuture<std::optional<QByteArray>> pickProjectCoverFile(QWidget *parent);

struct ProjectSettingsInputs
{
    QString title;
    QString author;
    PageSetup pageSetup;
    DocumentAppearance appearance;
    std::optional<QByteArray> coverThumbnail;
};

class ProjectSettingsSheet : public QWidget
{
    Q_OBJECT

public:
    ProjectSettingsSheet(ProjectSettingsInputs inputs, ProjectCoverPicker picker,
                         QWidget *parent = nullptr);

    const PageSetup &pageSetup() const { return m_pageSetup; }
    const DocumentAppearance &appearance() const { return m_appearance; }
    const ProjectCoverChange &coverChange() const { return m_coverChange; }
    ProjectSettingsTab tab() const { return m_tab; }

    void selectTab(ProjectSettingsTab tab);
    // The settings to save, or nothing while the title is empty or the page has no room for
    // text.
    std::optional<ProjectSettings> result() const;
    void pickCover();
    void removeCover();

signals:
    void edited();

private:
    QWidget *buildGeneral();
    QWidget *buildTypography();
    QWidget *buildPage();
    QWidget *buildAppearance();
    void setPageSetup(const PageSetup &setup);
    void setAppearance(const DocumentAppearance &appearance);
    void showCover();

    ProjectCoverPicker m_picker;
    PageSetup m_pageSetup;
    DocumentAppearance m_appearance;
    std::optional<QByteArray> m_coverPreview;
    ProjectCoverChange m_coverChange;
    bool m_coverBusy = false;
    ProjectSettingsTab m_tab = ProjectSettingsTab::general;

    QLineEdit *m_title = nullptr;
    QLineEdit *m_author = nullptr;
    QList<QWidget *> m_pages;
    QList<QPushButton *> m_tabButtons;
    QLabel *m_coverBox = nullptr;
    QPushButton *m_coverPick = nullptr;
    QPushButton *m_coverRemove = nullptr;
    QLabel *m_coverError = nullptr;
    QLabel *m_pageWarning = nullptr;
};

// Opens the sheet (560 px wide) over `context`'s window with the book's current values; gives
// the settings when the author saves, nothing when the sheet is closed otherwise.
QFuture<std::optional<ProjectSettings>> showProjectSettings(QWidget *context,
                                                            ProjectSettingsInputs inputs,
                                                            ProjectCoverPicker picker = {});

} // namespace morvane
