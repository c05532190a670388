// Words of the book or of a model shown exactly as written where a widget would otherwise read
// them as markup: a title like "<i>Сон</i>" stays those characters, and an "<img>" loads nothing.
#pragma once

#include <QString>

namespace morvane {

// A tooltip for a widget that shows Qt's own tooltip, which takes anything that looks like markup
// for rich text: such a text comes back escaped inside a paragraph, any other text unchanged.
QString plainToolTip(const QString &text);

// A text to put inside a rich-text label: markup characters escaped, line breaks kept.
QString plainInRichText(const QString &text);

} // namespace morvane
