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

    std::optional<QString> choose(const std::optional<QString> &initialFolder) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace morvane
