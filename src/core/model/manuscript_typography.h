// The type of the manuscript on screen: size, leading, paragraph spacing and tracking. Stored in
// the manifest inside the appearance; a stored value outside its range keeps the default.
#pragma once

#include "core/base/value_copy.h"
#include "core/model/morvane_metadata.h"

#include <QHashFunctions>

namespace morvane {

class ManuscriptTypography
{
public:
    static constexpr double kDefaultFontSizePt = 13.5;
    static constexpr double kMinFontSizePt = 9.0;
    static constexpr double kMaxFontSizePt = 24.0;
    static constexpr double kDefaultLineHeight = 1.55;
    static constexpr double kMinLineHeight = 1.0;
    static constexpr double kMaxLineHeight = 2.0;
    static constexpr double kDefaultParagraphSpacingPt = 9.0;
    static constexpr double kMinParagraphSpacingPt = 0.0;
    static constexpr double kMaxParagraphSpacingPt = 36.0;
    static constexpr double kDefaultLetterSpacingEm = 0.0;
    static constexpr double kMinLetterSpacingEm = -0.02;
    static constexpr double kMaxLetterSpacingEm = 0.12;

    ManuscriptTypography() = default;
    ManuscriptTypography(
        double fontSizePt, double lineHeight, double paragraphSpacingPt, double letterSpacingEm);

    // Never fails: null, another type or a value outside its range gives that field's default.
    static ManuscriptTypography fromJson(const Json &value);
    Json toJson() const;

    double fontSizePt() const { return m_fontSizePt; }
    // A multiple of the font size.
    double lineHeight() const { return m_lineHeight; }
    double paragraphSpacingPt() const { return m_paragraphSpacingPt; }
    double letterSpacingEm() const { return m_letterSpacingEm; }

    ManuscriptTypography withFontSizePt(double value) const
    {
        return copyWithField(*this, &ManuscriptTypography::m_fontSizePt, std::move(value));
    }
    ManuscriptTypography withLineHeight(double value) const
    {
        return copyWithField(*this, &ManuscriptTypography::m_lineHeight, std::move(value));
    }
    ManuscriptTypography withParagraphSpacingPt(double value) const
    {
        return copyWithField(*this, &ManuscriptTypography::m_paragraphSpacingPt, std::move(value));
    }
    ManuscriptTypography withLetterSpacingEm(double value) const
    {
        return copyWithField(*this, &ManuscriptTypography::m_letterSpacingEm, std::move(value));
    }

    friend bool operator==(const ManuscriptTypography &, const ManuscriptTypography &) = default;

private:
    double m_fontSizePt = kDefaultFontSizePt;
    double m_lineHeight = kDefaultLineHeight;
    double m_paragraphSpacingPt = kDefaultParagraphSpacingPt;
    double m_letterSpacingEm = kDefaultLetterSpacingEm;
};

size_t qHash(const ManuscriptTypography &typography, size_t seed = 0) noexcept;

} // namespace morvane
