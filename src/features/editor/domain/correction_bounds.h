// The room for a correction card drawn beside a block: the card's height and the space from the
// block's top to the bottom of its page's text area.
#pragma once

namespace morvane {

class CorrectionBounds
{
public:
    CorrectionBounds(double height, double available)
        : m_height(height)
        , m_available(available)
    { }

    double height() const { return m_height; }
    double available() const { return m_available; }

    bool operator==(const CorrectionBounds &) const = default;

private:
    double m_height;
    double m_available;
};

} // namespace morvane
