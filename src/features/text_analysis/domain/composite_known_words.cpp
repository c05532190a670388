/*
 * Asks its sources one after another until one accepts the word, holding them through guarded
 * pointers so that a source destroyed elsewhere simply stops counting.
 */
#include "features/text_analysis/domain/composite_known_words.h"

namespace morvane {

CompositeKnownWords::CompositeKnownWords(const QList<KnownWords *> &sources, QObject *parent)
    : KnownWords(parent)
{
    for (KnownWords *source : sources) {
        if (!source)
            continue;
        m_sources.append(source);
        connect(source, &KnownWords::changed, this, &KnownWords::changed);
    }
}

// A destroyed source stays in the list as a null entry, so callers must check each pointer.
QList<KnownWords *> CompositeKnownWords::sources() const
{
    QList<KnownWords *> sources;
    for (const QPointer<KnownWords> &source : m_sources)
        sources.append(source.data());
    return sources;
}

bool CompositeKnownWords::contains(const QString &word) const
{
    for (const QPointer<KnownWords> &source : m_sources) {
        if (source && source->contains(word))
            return true;
    }
    return false;
}

} // namespace morvane
