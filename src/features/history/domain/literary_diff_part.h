// One piece of a word-level comparison of two texts: text kept, text that went, text that came.
#pragma once

#include <QString>

namespace morvane {

enum class LiteraryDiffKind { unchanged, removed, added };

class LiteraryDiffPart
{
public:
    LiteraryDiffPart() = default;
    LiteraryDiffPart(QString text, LiteraryDiffKind kind)
        : m_text(std::move(text))
        , m_kind(kind)
    {
    }

    // One token, or several neighbouring tokens of one kind once joined.
    const QString &text() const { return m_text; }
    LiteraryDiffKind kind() const { return m_kind; }

    friend bool operator==(const LiteraryDiffPart &, const LiteraryDiffPart &) = default;

private:
    QString m_text;
    LiteraryDiffKind m_kind = LiteraryDiffKind::unchanged;
};

} // namespace morvane
