// One word of a block's text as the spell checker sees it: the text exactly as written, where it
// stands, and which alphabets its letters come from.
#pragma once

#include "features/text_analysis/domain/text_offset_range.h"

#include <QString>

namespace morvane {

enum class ScriptType { cyrillic, latin, mixed };

class WordToken
{
public:
    WordToken() = default;
    WordToken(QString text, TextOffsetRange range, ScriptType script)
        : m_text(std::move(text))
        , m_range(range)
        , m_script(script)
    { }

    const QString &text() const { return m_text; }
    TextOffsetRange range() const { return m_range; }
    ScriptType script() const { return m_script; }

    friend bool operator==(const WordToken &, const WordToken &) = default;

private:
    QString m_text;
    TextOffsetRange m_range;
    ScriptType m_script = ScriptType::cyrillic;
};

} // namespace morvane
