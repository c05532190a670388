// Reading edit anchors among run marks.
#pragma once

#include "core/model/morvane_marks.h"

#include <QString>
#include <QStringView>

namespace morvane {

class BookEditMarks
{
public:
    static bool isEditMark(QStringView mark) { return mark.startsWith(MorvaneMarks::kEditPrefix); }
    // The edit id of a mark known to be an edit mark (the prefix is not checked).
    static QString editIdOf(QStringView mark)
    {
        return mark.mid(MorvaneMarks::kEditPrefix.size()).toString();
    }
};

} // namespace morvane
