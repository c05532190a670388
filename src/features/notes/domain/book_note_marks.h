// Reading note anchors among run marks.
#pragma once

#include "core/model/morvane_marks.h"

#include <QString>
#include <QStringView>

namespace morvane {

class BookNoteMarks
{
public:
    static bool isNoteMark(QStringView mark) { return mark.startsWith(MorvaneMarks::kNotePrefix); }
    // The note id of a mark known to be a note mark (the prefix is not checked).
    static QString noteIdOf(QStringView mark)
    {
        return mark.mid(MorvaneMarks::kNotePrefix.size()).toString();
    }
};

} // namespace morvane
