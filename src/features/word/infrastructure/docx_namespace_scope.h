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
    // An element opens: the declarations among `attributes` ("xmlns:p", "xmlns") come into scope,
    // hiding any of the same prefix around it, and the element's namespace is what its `prefix`
    // stands for. Without attributes it declares nothing.
    void open(QStringView prefix, const QXmlStreamAttributes *attributes);
    // The innermost open element ends: its namespace stays the element's until the next open or
    // close, when its declarations go.
    void close();

    // The namespace of the element opened or closed last; empty when its prefix was not declared.
    const QString &elementUri() const;
    // Whether that namespace is WordprocessingML's (either namespace of the standard).
    bool elementIsWord() const;
    // What `prefix` stands for where the reader stands; empty when nothing declared it, and for
    // no prefix, the default namespace.
    const QString &uri(QStringView prefix) const;
    // The declarations opened so far, all of them.
    qint64 declared() const { return m_declared; }

private:
    struct Declaration
    {
        QString prefix;
        QString uri;
        // The declaration of the same prefix it hides, or -1.
        qsizetype hidden;
        bool word;
    };
    struct Element
    {
        // How many declarations were in scope before it.
        qsizetype before;
        // Its namespace's declaration, or -1.
        qsizetype uri;
    };

    void declare(QStringView prefix, QStringView uri);
    qsizetype find(QStringView prefix) const;
    // Takes the declarations of the element that closed last out of scope.
    void settle();

    QList<Declaration> m_declarations;
    // Prefix (a view of a declaration's own prefix) -> its innermost declaration.
    QHash<QStringView, qsizetype> m_innermost;
    QList<Element> m_open;
    // The element opened or closed last, and whether it closed.
    Element m_current { 0, -1 };
    bool m_closed = false;
    qint64 m_declared = 0;
    // The declaration found last, or -1: nearly every name of a part has the prefix of the one
    // before it.
    mutable qsizetype m_found = -1;
};

} // namespace morvane
