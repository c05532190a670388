// The namespaces in scope at each element of one XML part, kept as the part's declarations open
// and close them, so that a prefix is found in constant time however many are declared. The XML
// reader's own search runs through every declaration in scope for every name it reads: a file of
// some sixty declarations over a few million elements costs it seconds, and even a real document,
// whose root declares forty, pays for the search at every element.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

class QXmlStreamAttributes;

namespace morvane {

class DocxNamespaceScope
{
public:
    // An element opens: the declarations among its attributes ("xmlns:p", "xmlns") come into
    // scope, hiding any of the same prefix around it.
    void open(const QXmlStreamAttributes &attributes);
    // The innermost open element closes: its declarations go.
    void close();

    // What `prefix` stands for where the reader stands; empty when nothing declared it, and for
    // no prefix, the default namespace.
    const QString &uri(QStringView prefix) const;

private:
    struct Declaration
    {
        QString prefix;
        QString uri;
        // The declaration of the same prefix it hides, or -1.
        qsizetype hidden;
    };

    void declare(QStringView prefix, QStringView uri);

    QList<Declaration> m_declarations;
    // Prefix (a view of a declaration's own prefix) -> its innermost declaration.
    QHash<QStringView, qsizetype> m_innermost;
    // For each open element, how many declarations were in scope before it.
    QList<qsizetype> m_opened;
    // The declaration found last, or -1: nearly every name of a part has the prefix of the one
    // before it.
    mutable qsizetype m_found = -1;
};

} // namespace morvane
