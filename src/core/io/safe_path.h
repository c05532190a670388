// Checks for names and paths that come from project content (chapter ids, character ids, asset
// paths): a project file is outside input, so nothing read from it is joined into a path unchecked.
#pragma once

#include "core/base/morvane_exception.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace morvane {

MORVANE_DECLARE_EXCEPTION(UnsafePathException, MorvaneException)

// An identifier that may become a file name: ASCII letters, digits, '-', '_' and '.', starting
// with a letter or digit, no "..", at most 128 characters.
bool isSafeFileIdentifier(QStringView id);

// Throws UnsafePathException ("Недопустимый идентификатор …") when the id is not safe.
void requireSafeFileIdentifier(const QString &id);

// A relative path with "/" separators: no empty, "." or ".." segments, not absolute, no
// backslashes, no control characters (NUL included).
bool isSafeRelativePath(QStringView path);

// The absolute path of `relative` inside `root`, or none when it is not a safe relative path.
std::optional<QString> resolveInsideRoot(const QString &root, const QString &relative);

// Like resolveInsideRoot, but throws UnsafePathException with a Russian message.
QString requirePathInsideRoot(const QString &root, const QString &relative);

} // namespace morvane
