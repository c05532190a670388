// Several sources of known words asked as one, in the order given; a change of any source is
// passed on to the composite's own listeners. The sources belong to whoever made them.
#pragma once

#include "features/text_analysis/domain/known_words.h"

#include <QList>
#include <QPointer>

namespace morvane {

class CompositeKnownWords : public KnownWords
{
    Q_OBJECT

public:
    explicit CompositeKnownWords(const QList<KnownWords *> &sources, QObject *parent = nullptr);

    QList<KnownWords *> sources() const;
    bool contains(const QString &word) const override;

private:
    QList<QPointer<KnownWords>> m_sources;
};

} // namespace morvane
