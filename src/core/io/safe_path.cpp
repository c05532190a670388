/*
 * Judges names and paths by their text alone, without asking whether the file exists.
 * resolveInsideRoot applies isSafeRelativePath first, then compares the cleaned join with the root
 * as a second barrier. The require functions turn a refusal into an exception that quotes a
 * shortened input.
 */
#include "core/io/safe_path.h"

#include <QDir>

namespace morvane {
namespace {

constexpr qsizetype kMaxIdentifierLength = 128;
constexpr qsizetype kMaxRelativePathLength = 1024;

bool isAsciiAlnum(QChar c)
{
    // Compared by hand because QChar::isLetterOrNumber() also accepts letters outside ASCII, such
    // as Cyrillic.
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

} // namespace

bool isSafeFileIdentifier(QStringView id)
{
    // The empty test must come first: front() has no meaning on an empty view.
    if (id.isEmpty() || id.size() > kMaxIdentifierLength || !isAsciiAlnum(id.front()))
        return false;
    for (QChar c : id) {
        if (!isAsciiAlnum(c) && c != u'-' && c != u'_' && c != u'.')
            return false;
    }
    return !id.contains(u"..");
}

void requireSafeFileIdentifier(const QString &id)
{
    if (!isSafeFileIdentifier(id))
        throw UnsafePathException(QStringLiteral("Недопустимый идентификатор: «%1».").arg(id.left(80)));
}

bool isSafeRelativePath(QStringView path)
{
    if (path.isEmpty() || path.size() > kMaxRelativePathLength || path.front() == u'/')
        return false;
    for (QChar c : path) {
        if (c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    // tokenize() keeps empty parts, so "a//b" and "a/" both yield an empty segment and are
    // refused.
    for (QStringView segment : path.tokenize(u'/')) {
        if (segment.isEmpty() || segment == u"." || segment == u"..")
            return false;
    }
    return true;
}

std::optional<QString> resolveInsideRoot(const QString &root, const QString &relative)
{
    if (!isSafeRelativePath(relative))
        return std::nullopt;
    const QString cleanRoot = QDir::cleanPath(QDir(root).absolutePath());
    const QString joined = QDir::cleanPath(cleanRoot + u'/' + relative);
    // The slash belongs to the prefix: without it, root "/p/book" would also match "/p/book2/x".
    if (!joined.startsWith(cleanRoot + u'/'))
        return std::nullopt;
    return joined;
}

QString requirePathInsideRoot(const QString &root, const QString &relative)
{
    if (auto path = resolveInsideRoot(root, relative))
        return *path;
    throw UnsafePathException(QStringLiteral("Недопустимый путь в проекте: «%1».").arg(relative.left(200)));
}

} // namespace morvane
