// The open dialog for a project file.
#pragma once

#include "features/project/application/project_open_location_service.h"

#include <QPointer>
#include <QWidget>

namespace morvane {

class NativeProjectOpenLocationService : public ProjectOpenLocationService
{
public:
    explicit NativeProjectOpenLocationService(QWidget *parent = nullptr);

    // The missing file is named above the files ("project-open-missing").
    std::optional<QString> choose(const std::optional<QString> &initialFolder,
        const std::optional<QString> &missingFile) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace morvane
