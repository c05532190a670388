// The save dialog for a new project file. The dialog adds the ".mrv" suffix itself, so that it is
// the dialog that asks before an existing file is replaced; a name that still changes afterwards
// and names an existing file is replaced only after the author confirms it.
#pragma once

#include "features/project/application/project_save_location_service.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace morvane {

class NativeProjectSaveLocationService : public ProjectSaveLocationService
{
public:
    // `confirmReplace` asks whether an existing file may be replaced; empty means a message box.
    explicit NativeProjectSaveLocationService(
        QWidget *parent = nullptr, std::function<bool(const QString &path)> confirmReplace = {});

    std::optional<QString> choose(const QString &suggestedFileName) override;

private:
    QPointer<QWidget> m_parent;
    std::function<bool(const QString &path)> m_confirmReplace;
};

} // namespace morvane
