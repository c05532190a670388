// Where an applied proposal's new text stands in its chapter, so that it can still be shown
// after its record is gone: the blocks it touched and, in the first one, the range of the new
// text (empty where text was only deleted; the whole blocks for appended paragraphs).
#pragma once

#include <QString>
#include <QStringList>

namespace morvane {

struct AppliedEditPlace
{
    QString chapterId;
    QStringList blockIds;
    int start = 0;
    int end = 0;

    friend bool operator==(const AppliedEditPlace &, const AppliedEditPlace &) = default;
};

} // namespace morvane
