// "replace_text": a regular-expression replace over every block of the open chapter. The matching
// runs on a copy of the text in a worker under a time limit, so a runaway pattern can neither
// freeze the program nor change anything; the replacements then go through the editing controller
// as ordinary edits of the author's text.
#pragma once

#include "core/model/json_value.h"

#include <QFuture>
#include <QRegularExpressionMatch>
#include <QString>

#include <chrono>
#include <functional>

class QObject;

namespace morvane {

class MorvaneEditorController;

namespace book_tools {

// "\$" gives "$"; "$d" gives group d (nothing when the expression has fewer groups or the group
// took no part); anything else is copied. One digit only: "$12" is group 1, then "2".
QString expandReplacement(const QRegularExpressionMatch &match, const QString &replacement, int groupCount);

// The answer is made on `owner`'s thread, the window's, while `owner` (the run) is there.
QFuture<JsonValue> replaceInOpenChapter(
    const std::function<MorvaneEditorController *()> &controller, const JsonValue &arguments,
    QObject *owner, std::chrono::milliseconds timeLimit = std::chrono::seconds(2));

} // namespace book_tools
} // namespace morvane
