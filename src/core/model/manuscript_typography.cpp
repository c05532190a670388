/*
 * Turns four type measures into a JSON object and back. Reading passes each key through
 * inRangeOr() on its own, so one bad value costs only its own default and the other three are
 * kept.
 */
#include "core/model/manuscript_typography.h"

#include "core/model/project_json.h"

namespace morvane {
namespace {

// A finite number within the bounds (both included); out-of-range values are not clamped but
// dropped, so a damaged manifest never produces an extreme look.
double inRangeOr(const Json &object, const char *key, double min, double max, double fallback)
{
    // A font size of 24.0 is kept, while 24.5 gives 13.5, not 24.
    const std::optional<double> value = json::optionalDouble(object, key);
    return value && *value >= min && *value <= max ? *value : fallback;
}

} // namespace

// Takes the values as given: the ranges are applied only in fromJson(), so a caller must keep to
// them for a stored look to read back the same.
ManuscriptTypography::ManuscriptTypography(
    double fontSizePt, double lineHeight, double paragraphSpacingPt, double letterSpacingEm)
    : m_fontSizePt(fontSizePt)
    , m_lineHeight(lineHeight)
    , m_paragraphSpacingPt(paragraphSpacingPt)
    , m_letterSpacingEm(letterSpacingEm)
{ }

ManuscriptTypography ManuscriptTypography::fromJson(const Json &value)
{
    return ManuscriptTypography(
        inRangeOr(value, "fontSizePt", kMinFontSizePt, kMaxFontSizePt, kDefaultFontSizePt),
        inRangeOr(value, "lineHeight", kMinLineHeight, kMaxLineHeight, kDefaultLineHeight),
        inRangeOr(value, "paragraphSpacingPt", kMinParagraphSpacingPt, kMaxParagraphSpacingPt,
            kDefaultParagraphSpacingPt),
        inRangeOr(value, "letterSpacingEm", kMinLetterSpacingEm, kMaxLetterSpacingEm,
            kDefaultLetterSpacingEm));
}

Json ManuscriptTypography::toJson() const
{
    // The keys are stored in the order they are assigned here.
    Json object = Json::object();
    object["fontSizePt"] = m_fontSizePt;
    object["lineHeight"] = m_lineHeight;
    object["paragraphSpacingPt"] = m_paragraphSpacingPt;
    object["letterSpacingEm"] = m_letterSpacingEm;
    return object;
}

size_t qHash(const ManuscriptTypography &typography, size_t seed) noexcept
{
    // Hashes the fields that operator== compares; a field hashed but not compared would let equal
    // values hash apart.
    return qHashMulti(seed, typography.fontSizePt(), typography.lineHeight(),
        typography.paragraphSpacingPt(), typography.letterSpacingEm());
}

} // namespace morvane
