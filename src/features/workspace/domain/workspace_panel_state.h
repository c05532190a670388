// How the author left the workspace's panels in this book: the side panel's width and open
// section, the structure navigation's width and whether the structure column was open. Stored
// per project, so it travels inside the project file.
#pragma once

#include <QString>

#include <optional>

namespace morvane {

class WorkspacePanelState
{
public:
    WorkspacePanelState() = default;
    WorkspacePanelState(double width, std::optional<QString> section,
                        std::optional<double> navigationWidth, bool structureOpen)
        : m_width(width)
        , m_section(std::move(section))
        , m_navigationWidth(navigationWidth)
        , m_structureOpen(structureOpen)
    { }

    // Logical pixels.
    double width() const { return m_width; }
    // The id of the section whose panel was open ("search", "notes", ...); none when the side
    // panel was closed.
    const std::optional<QString> &section() const { return m_section; }
    const std::optional<double> &navigationWidth() const { return m_navigationWidth; }
    bool structureOpen() const { return m_structureOpen; }

    // What a restore makes of a stored width: held inside what the layout can show. Which
    // sections open again is theirs to say (BookSection::Panel::opensOnRestore).
    static double restoredWidth(double stored);
    static double restoredNavigationWidth(double stored);

    bool operator==(const WorkspacePanelState &) const = default;

private:
    double m_width = 0;
    std::optional<QString> m_section;
    std::optional<double> m_navigationWidth;
    bool m_structureOpen = true;
};

} // namespace morvane
