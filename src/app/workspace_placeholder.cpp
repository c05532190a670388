/*
 * Builds a centred column with the book's title, its author when known and a button that closes
 * the project, then completes the open progress. The constructor does all the work: it lays the
 * widgets out at once and leaves the progress to a callback after the next frame. That callback
 * may outlive the progress object, so it holds only a guarded pointer to it.
 */
#include "app/workspace_placeholder.h"

#include "core/base/background.h"
#include "core/ui/morvane_theme.h"
#include "features/project/application/project_open_progress.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace morvane {

WorkspacePlaceholder::WorkspacePlaceholder(std::optional<ProjectSession> session,
    ProjectOpenProgress &progress, std::function<void()> closeProject, QWidget *parent)
    : QWidget(parent)
    , m_session(std::move(session))
{
    setObjectName(QStringLiteral("workspace-screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 32, 40, 32);
    layout->setSpacing(16);

    // Read from `m_session`, since the parameter has already been moved from.
    auto *title = new QLabel(m_session ? m_session->title() : QStringLiteral("Тихий сад"), this);
    title->setObjectName(QStringLiteral("workspace-book-title"));
    QFont font(QStringLiteral("Literata"));
    font.setPixelSize(28);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    layout->addStretch(1);
    layout->addWidget(title);
    if (m_session && !m_session->author().isEmpty()) {
        auto *author = new QLabel(m_session->author(), this);
        author->setAlignment(Qt::AlignCenter);
        author->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kSecondaryText.name()));
        layout->addWidget(author);
    }
    // Calling an empty `std::function` throws, so the button exists only when there is a callback
    // as well as a session.
    if (m_session && closeProject) {
        auto *close = new QPushButton(QStringLiteral("Закрыть проект"), this);
        close->setObjectName(QStringLiteral("close-project-button"));
        theme::applyButtonLook(*close, theme::ButtonLook::sheetSecondary);
        // The callback is captured by copy because the parameter ends with the constructor.
        connect(close, &QPushButton::clicked, this, [closeProject] { closeProject(); });
        layout->addWidget(close, 0, Qt::AlignCenter);
    }
    layout->addStretch(1);

    // The curtain comes down once this screen has been laid out and drawn.
    QPointer<ProjectOpenProgress> guarded(&progress);
    afterNextFrame(this, [guarded] {
        if (!guarded)
            return;
        // No work lies between these stages; they are reported in order before the finish.
        guarded->report(ProjectOpenStage::chapters);
        guarded->report(ProjectOpenStage::pages);
        guarded->finish();
    });
}

} // namespace morvane
