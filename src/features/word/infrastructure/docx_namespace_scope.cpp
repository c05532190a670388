/*
 * Tracks XML namespace declarations as a stack, with a hash from each prefix to the index of its
 * innermost declaration. open() pushes an element's declarations and resolves its prefix; close()
 * only marks them for removal, so the element's namespace can still be asked for at its end tag.
 * The next open() or close() removes them through settle(), which therefore has to run first in
 * both.
 */
#include "features/word/infrastructure/docx_namespace_scope.h"

#include "features/word/infrastructure/docx_names.h"

#include <QXmlStreamAttributes>

namespace morvane {
namespace {

const QString &undeclared()
{
    static const QString none;
    return none;
}

} // namespace

void DocxNamespaceScope::open(QStringView prefix, const QXmlStreamAttributes *attributes)
{
    settle();
    const qsizetype before = m_declarations.size();
    if (attributes) {
        for (const QXmlStreamAttribute &attribute : *attributes) {
            if (attribute.prefix() == u"xmlns")
                declare(attribute.name(), attribute.value());
            else if (attribute.prefix().isEmpty() && attribute.name() == u"xmlns")
                declare(QStringView(), attribute.value());
        }
    }
    // Resolved after the declarations are pushed, since an element's own xmlns attributes apply to
    // its own prefix too.
    m_current = { before, find(prefix) };
    m_open.append(m_current);
}

void DocxNamespaceScope::close()
{
    // Must precede the change of m_current, whose `before` says how far to unwind the child that
    // closed last.
    settle();
    if (m_open.isEmpty())
        return;
    m_current = m_open.takeLast();
    m_closed = true;
}

void DocxNamespaceScope::settle()
{
    if (!std::exchange(m_closed, false))
        return;
    // Newest first, so hidden indexes stay valid: if declaration 1 hid declaration 0, removing 1
    // points the prefix back at 0.
    while (m_declarations.size() > m_current.before) {
        const Declaration &last = m_declarations.constLast();
        // The key views this declaration's prefix, so it has to go before the declaration does.
        m_innermost.remove(QStringView(last.prefix));
        if (last.hidden >= 0)
            m_innermost.insert(QStringView(m_declarations.at(last.hidden).prefix), last.hidden);
        m_declarations.removeLast();
        m_found = -1;
    }
}

void DocxNamespaceScope::declare(QStringView prefix, QStringView uri)
{
    // The prefix is kept as text of its own, which the key views: a view of the reader's buffer
    // would change under it. An equal key already there would stay on insert(), still viewing the
    // declaration it came with: it is taken out first, so that every key views its own.
    Declaration declaration { prefix.toString(), uri.toString(), -1,
        uri == docx::kWordNs || uri == docx::kWordStrictNs };
    const auto innermost = m_innermost.constFind(QStringView(declaration.prefix));
    if (innermost != m_innermost.cend()) {
        declaration.hidden = *innermost;
        m_innermost.erase(innermost);
    }
    m_declarations.append(std::move(declaration));
    m_innermost.insert(QStringView(m_declarations.constLast().prefix), m_declarations.size() - 1);
    // The remembered declaration may be the one just hidden.
    m_found = -1;
    ++m_declared;
}

qsizetype DocxNamespaceScope::find(QStringView prefix) const
{
    if (m_found >= 0 && m_declarations.at(m_found).prefix == prefix)
        return m_found;
    const auto innermost = m_innermost.constFind(prefix);
    if (innermost == m_innermost.cend())
        return -1;
    return m_found = *innermost;
}

const QString &DocxNamespaceScope::elementUri() const
{
    // The reference points into m_declarations, so copy the value to keep it past the next open()
    // or close().
    return m_current.uri >= 0 ? m_declarations.at(m_current.uri).uri : undeclared();
}

bool DocxNamespaceScope::elementIsWord() const
{
    return m_current.uri >= 0 && m_declarations.at(m_current.uri).word;
}

const QString &DocxNamespaceScope::uri(QStringView prefix) const
{
    const qsizetype found = find(prefix);
    return found >= 0 ? m_declarations.at(found).uri : undeclared();
}

} // namespace morvane
