/*
 * Estimates token counts, derives the agent's context ceiling and joins the book context to a
 * prompt.
 */
#include "features/ai/domain/book_context.h"

#include <algorithm>

namespace morvane {

qint64 ConservativeTokenEstimator::estimate(QStringView text)
{
    qint64 codePoints = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair counts once; an unpaired surrogate also counts as one.
        if (QChar::isHighSurrogate(text[i].unicode()) && i + 1 < text.size()
            && QChar::isLowSurrogate(text[i + 1].unicode()))
            ++i;
        ++codePoints;
    }
    return (codePoints + 1) / 2;
}

qint64 agentContextCeiling(qint64 contextWindow)
{
    // A window of 32768 gives 24576, 100000 gives 48000, and 4096 gives 0.
    return std::min<qint64>(48000, std::max<qint64>(0, contextWindow - 8192));
}

QString BookContextPlan::promptWith(const QString &text) const
{
    if (m_bookContext.isEmpty())
        return text;
    return m_bookContext + QStringLiteral("\n\n") + text;
}

} // namespace morvane
