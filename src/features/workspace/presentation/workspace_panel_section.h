// The vocabulary in which the workspace screen describes its side rails: which edge of the window
// a rail or a resize grip stands at, and one section button of a rail.
#pragma once

#include <QString>

#include <optional>

namespace morvane {

enum class WorkspacePanelEdge { left, right };

struct WorkspacePanelSection
{
    QString id;
    // A glyph name of morvaneIconPixmap.
    QString icon;
    QString label;
    // Items waiting for attention; no badge at 0 or below.
    int badge = 0;
    bool enabled = true;

    bool operator==(const WorkspacePanelSection &) const = default;
};

// The badge's text for a count: none at 0 or below, the count below 100, else "99+".
std::optional<QString> panelBadgeText(int count);

} // namespace morvane
