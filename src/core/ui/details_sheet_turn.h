// One details sheet of a panel at a time. Each request for a sheet takes a turn: a later request
// wins over one still waiting, and the sheet on screen goes, keeping what was typed in it, when
// another is asked for or the panel closes.
#pragma once

#include <functional>
#include <utility>

namespace morvane {

class DetailsSheetTurn
{
public:
    struct Turn
    {
        int number = 0;
        // A sheet was on screen and went: the draft it kept reaches its store once the events its
        // going posted are handled.
        bool replacedShown = false;
    };

    // The request made now is the newest; the sheet on screen goes.
    Turn take()
    {
        const Turn turn { ++m_newest, bool(m_close) };
        if (m_close)
            std::exchange(m_close, {})();
        return turn;
    }
    bool isNewest(const Turn &turn) const { return turn.number == m_newest; }
    // The sheet of the newest turn is on screen; `close` takes it away, keeping its draft.
    void shown(std::function<void()> close) { m_close = std::move(close); }
    // The sheet of `turn` gave its answer: it is off screen, unless a newer one took its place.
    void answered(const Turn &turn)
    {
        if (isNewest(turn))
            m_close = {};
    }
    // No request waiting wins any more, and the sheet on screen goes.
    void closeAll()
    {
        ++m_newest;
        if (m_close)
            std::exchange(m_close, {})();
    }

private:
    std::function<void()> m_close;
    int m_newest = 0;
};

} // namespace morvane
