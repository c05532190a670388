#include "features/word/infrastructure/docx_namespace_scope.h"

#include <QXmlStreamAttributes>

namespace morvane {

void DocxNamespaceScope::open(const QXmlStreamAttributes &attributes)
{
    m_opened.append(m_declarations.size());
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (attribute.prefix() == u"xmlns")
            declare(attribute.name(), attribute.value());
        else if (attribute.prefix().isEmpty() && attribute.name() == u"xmlns")
            declare(QStringView(), attribute.value());
    }
}

void DocxNamespaceScope::declare(QStringView prefix, QStringView uri)
{
    // The prefix is kept as text of its own, which the key views: a view of the reader's buffer
    // would change under it.
    // An equal key already there stays on insert(), still viewing the declaration it came with:
    // it is taken out first, so that every key views its own declaration's prefix.
    Declaration declaration { prefix.toString(), uri.toString(), -1 };
    const auto innermost = m_innermost.constFind(QStringView(declaration.prefix));
    if (innermost != m_innermost.cend()) {
        declaration.hidden = *innermost;
        m_innermost.erase(innermost);
    }
    m_declarations.append(std::move(declaration));
    m_found = -1;
    m_innermost.insert(QStringView(m_declarations.constLast().prefix), m_declarations.size() - 1);
}

void DocxNamespaceScope::close()
{
    if (m_opened.isEmpty())
        return;
    const qsizetype before = m_opened.takeLast();
    while (m_declarations.size() > before) {
        const Declaration &last = m_declarations.constLast();
        m_innermost.remove(QStringView(last.prefix));
        if (last.hidden >= 0)
            m_innermost.insert(QStringView(m_declarations.at(last.hidden).prefix), last.hidden);
        m_declarations.removeLast();
        m_found = -1;
    }
}

const QString &DocxNamespaceScope::uri(QStringView prefix) const
{
    static const QString undeclared;
    if (m_found >= 0 && m_declarations.at(m_found).prefix == prefix)
        return m_declarations.at(m_found).uri;
    const auto innermost = m_innermost.constFind(prefix);
    if (innermost == m_innermost.cend())
        return undeclared;
    m_found = *innermost;
    return m_declarations.at(m_found).uri;
}

} // namespace morvane
