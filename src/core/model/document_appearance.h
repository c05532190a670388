// The per-book look of the manuscript on screen, stored in the manifest under "appearance".
#pragma once

#include "core/base/value_copy.h"
#include "core/model/manuscript_typography.h"

#include <optional>
#include <string_view>

namespace morvane {

// Each enumeration's order is its index; stored by the value's name.
enum class WorkspaceTone { neutral, warm, dark };
enum class PageTone { white, cream };
enum class PageWidthPreset { narrow, standard, wide };
// classic: separate sheets with a gap; continuous: one strip with hairline separators.
enum class CanvasMode { classic, continuous };

const char *workspaceToneName(WorkspaceTone value);
std::optional<WorkspaceTone> workspaceToneFromName(std::string_view name);
const char *pageToneName(PageTone value);
std::optional<PageTone> pageToneFromName(std::string_view name);
const char *pageWidthPresetName(PageWidthPreset value);
// The width in logical pixels the page is drawn at on screen where the room allows: 760, 800 or
// 840.
double onScreenPageWidth(PageWidthPreset value);
std::optional<PageWidthPreset> pageWidthPresetFromName(std::string_view name);
const char *canvasModeName(CanvasMode value);
std::optional<CanvasMode> canvasModeFromName(std::string_view name);

class DocumentAppearance
{
public:
    DocumentAppearance() = default;
    DocumentAppearance(WorkspaceTone workspaceTone, PageTone pageTone, PageWidthPreset pageWidth,
        CanvasMode canvasMode, bool showPageBoundaries, bool highlightCharacters,
        ManuscriptTypography typography);

    // Never fails: anything missing or unknown gives that field's default.
    static DocumentAppearance fromJson(const Json &value);
    Json toJson() const;

    WorkspaceTone workspaceTone() const { return m_workspaceTone; }
    PageTone pageTone() const { return m_pageTone; }
    PageWidthPreset pageWidth() const { return m_pageWidth; }
    CanvasMode canvasMode() const { return m_canvasMode; }
    bool showPageBoundaries() const { return m_showPageBoundaries; }
    // Character names highlighted in the text.
    bool highlightCharacters() const { return m_highlightCharacters; }
    const ManuscriptTypography &typography() const { return m_typography; }

    DocumentAppearance withWorkspaceTone(WorkspaceTone value) const
    {
        return copyWithField(*this, &DocumentAppearance::m_workspaceTone, std::move(value));
    }
    DocumentAppearance withPageTone(PageTone value) const
    {
        return copyWithField(*this, &DocumentAppearance::m_pageTone, std::move(value));
    }
    DocumentAppearance withPageWidth(PageWidthPreset value) const
    {
        return copyWithField(*this, &DocumentAppearance::m_pageWidth, std::move(value));
    }
    DocumentAppearance withCanvasMode(CanvasMode value) const
    {
        return copyWithField(*this, &DocumentAppearance::m_canvasMode, std::move(value));
    }
    DocumentAppearance withShowPageBoundaries(bool value) const
    {
        return copyWithField(*this, &DocumentAppearance::m_showPageBoundaries, std::move(value));
    }
    DocumentAppearance withHighlightCharacters(bool value) const
    {
        return copyWithField(*this, &DocumentAppearance::m_highlightCharacters, std::move(value));
    }
    DocumentAppearance withTypography(ManuscriptTypography value) const
    {
        return copyWithField(*this, &DocumentAppearance::m_typography, std::move(value));
    }

    friend bool operator==(const DocumentAppearance &, const DocumentAppearance &) = default;

private:
    WorkspaceTone m_workspaceTone = WorkspaceTone::neutral;
    PageTone m_pageTone = PageTone::white;
    PageWidthPreset m_pageWidth = PageWidthPreset::standard;
    CanvasMode m_canvasMode = CanvasMode::classic;
    bool m_showPageBoundaries = true;
    bool m_highlightCharacters = true;
    ManuscriptTypography m_typography;
};

size_t qHash(const DocumentAppearance &appearance, size_t seed = 0) noexcept;

} // namespace morvane
