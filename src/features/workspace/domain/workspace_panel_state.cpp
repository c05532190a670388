#include "features/workspace/domain/workspace_panel_state.h"

#include <QStringList>

#include <algorithm>

namespace morvane {

double WorkspacePanelState::restoredWidth(double stored)
{
    return std::clamp(stored, 300.0, 600.0);
}

double WorkspacePanelState::restoredNavigationWidth(double stored)
{
    return std::clamp(stored, 250.0, 440.0);
}

bool WorkspacePanelState::opensOnRestore(const QString &section)
{
    static const QStringList kRestorable{QStringLiteral("agent"), QStringLiteral("search"),
                                         QStringLiteral("notes"), QStringLiteral("characters"),
                                         QStringLiteral("history")};
    return kRestorable.contains(section);
}

} // namespace morvane
