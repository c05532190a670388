/*
 * Turns the appearance settings into JSON and back, and gives them their enum names, page width
 * and hash. One table per enumeration serves both directions, so a name that is written can be
 * read again. Reading starts from a default appearance and replaces fields one at a time, so a bad
 * value costs only its own field.
 */
#include "core/model/document_appearance.h"

#include "core/model/enum_names.h"
#include "core/model/project_json.h"

namespace morvane {
namespace {

// A name's position is its enumerator's value: "dark" at index 2 stands for WorkspaceTone::dark.
// Reorder a table only together with its enum. Changing a name makes manifests that hold the old
// one load the default.
constexpr std::array<const char *, 3> kWorkspaceToneNames = { "neutral", "warm", "dark" };
constexpr std::array<const char *, 2> kPageToneNames = { "white", "cream" };
constexpr std::array<const char *, 3> kPageWidthNames = { "narrow", "standard", "wide" };
constexpr std::array<const char *, 2> kCanvasModeNames = { "classic", "continuous" };

// The fallback covers both an absent text and an unknown name: a "width" of "huge" is in no table
// entry, so the caller's fallback comes back.
template <typename Enum, std::size_t N>
Enum enumOr(
    const Json &object, const char *key, const std::array<const char *, N> &names, Enum fallback)
{
    const std::optional<QString> text = json::optionalString(object, key);
    if (!text)
        return fallback;
    return enumFromName<Enum>(names, text->toStdString()).value_or(fallback);
}

} // namespace

const char *workspaceToneName(WorkspaceTone value)
{
    return enumName(kWorkspaceToneNames, value);
}
std::optional<WorkspaceTone> workspaceToneFromName(std::string_view name)
{
    return enumFromName<WorkspaceTone>(kWorkspaceToneNames, name);
}
const char *pageToneName(PageTone value)
{
    return enumName(kPageToneNames, value);
}
std::optional<PageTone> pageToneFromName(std::string_view name)
{
    return enumFromName<PageTone>(kPageToneNames, name);
}
const char *pageWidthPresetName(PageWidthPreset value)
{
    return enumName(kPageWidthNames, value);
}
std::optional<PageWidthPreset> pageWidthPresetFromName(std::string_view name)
{
    return enumFromName<PageWidthPreset>(kPageWidthNames, name);
}
double onScreenPageWidth(PageWidthPreset value)
{
    // With no default label, a compiler can warn when a new preset is left out here; until it is
    // handled, it gets the standard 800.
    switch (value) {
    case PageWidthPreset::narrow:
        return 760;
    case PageWidthPreset::wide:
        return 840;
    case PageWidthPreset::standard:
        break;
    }
    return 800;
}
const char *canvasModeName(CanvasMode value)
{
    return enumName(kCanvasModeNames, value);
}
std::optional<CanvasMode> canvasModeFromName(std::string_view name)
{
    return enumFromName<CanvasMode>(kCanvasModeNames, name);
}

DocumentAppearance::DocumentAppearance(WorkspaceTone workspaceTone, PageTone pageTone,
    PageWidthPreset pageWidth, CanvasMode canvasMode, bool showPageBoundaries,
    bool highlightCharacters, ManuscriptTypography typography)
    : m_workspaceTone(workspaceTone)
    , m_pageTone(pageTone)
    , m_pageWidth(pageWidth)
    , m_canvasMode(canvasMode)
    , m_showPageBoundaries(showPageBoundaries)
    , m_highlightCharacters(highlightCharacters)
    , m_typography(typography)
{ }

DocumentAppearance DocumentAppearance::fromJson(const Json &value)
{
    // The member initialisers supply the defaults, and each field's current value is passed as its
    // own fallback below.
    DocumentAppearance result;
    if (!value.is_object())
        return result;
    result.m_workspaceTone
        = enumOr(value, "workspace", kWorkspaceToneNames, result.m_workspaceTone);
    result.m_pageTone = enumOr(value, "page", kPageToneNames, result.m_pageTone);
    result.m_pageWidth = enumOr(value, "width", kPageWidthNames, result.m_pageWidth);
    result.m_canvasMode = enumOr(value, "canvasMode", kCanvasModeNames, result.m_canvasMode);
    // These two defaults are spelled out again here, so a change to the member initialisers in the
    // header must be repeated.
    result.m_showPageBoundaries = json::boolOr(value, "showPageBoundaries", true);
    result.m_highlightCharacters = json::boolOr(value, "highlightCharacters", true);
    const auto typography = value.find("typography");
    if (typography != value.end() && typography->is_object())
        result.m_typography = ManuscriptTypography::fromJson(*typography);
    return result;
}

// The keys must match those fromJson() reads: one renamed on this side alone would load as its
// default without any error.
Json DocumentAppearance::toJson() const
{
    Json object = Json::object();
    object["workspace"] = workspaceToneName(m_workspaceTone);
    object["page"] = pageToneName(m_pageTone);
    object["width"] = pageWidthPresetName(m_pageWidth);
    object["canvasMode"] = canvasModeName(m_canvasMode);
    object["showPageBoundaries"] = m_showPageBoundaries;
    object["highlightCharacters"] = m_highlightCharacters;
    object["typography"] = m_typography.toJson();
    return object;
}

size_t qHash(const DocumentAppearance &appearance, size_t seed) noexcept
{
    // Covers the same seven fields the defaulted operator== compares. A hashed field that equality
    // ignored would let equal values hash differently.
    return qHashMulti(seed, int(appearance.workspaceTone()), int(appearance.pageTone()),
        int(appearance.pageWidth()), int(appearance.canvasMode()), appearance.showPageBoundaries(),
        appearance.highlightCharacters(), appearance.typography());
}

} // namespace morvane
