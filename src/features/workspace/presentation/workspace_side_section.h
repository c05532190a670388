// One section of the workspace's side panel as the subsystem that owns it hands it to the screen:
// the screen places the section's content and calls back when the author opens or leaves it.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace morvane {

struct WorkspaceSideSection
{
    // Its button on the right rail: a glyph name of morvaneIconPixmap and the label.
    QString icon{};
    QString label{};
    // The section's content, made anew each time the section opens or is refreshed; the panel
    // takes ownership. None, or a call that returns null, leaves the panel closed; without this
    // function the rail shows the section's button disabled.
    std::function<QWidget *()> content{};
    // Closes the section's detail sheets: another section opened or the panel closed.
    std::function<void()> closeSheets{};
    // After the section opened, once its content is on screen (the agent starts its chat, the
    // search field takes the focus).
    std::function<void()> opened{};
    // After the section closed.
    std::function<void()> closed{};
};

} // namespace morvane
