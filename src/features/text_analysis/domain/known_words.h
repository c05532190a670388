// A source of words that spelling accepts although the Russian dictionary does not know them
// (the book's own dictionary, the characters' names). Callers ask with the word in lower case;
// sources compare exactly. `changed` tells listeners that the set of known words changed.
#pragma once

#include <QObject>
#include <QString>

namespace morvane {

class KnownWords : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool contains(const QString &word) const = 0;

signals:
    void changed();
};

} // namespace morvane
