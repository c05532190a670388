// The one rule about marks that the model itself knows: anchors tie a note or an edit proposal to
// a stretch of text and are not styles. The rest of the mark vocabulary belongs to the editor.
#pragma once

#include <QString>
#include <QStringView>

namespace morvane {

class MorvaneMarks
{
public:
    static constexpr QStringView kNotePrefix = u"note:";
    static constexpr QStringView kEditPrefix = u"edit:";

    static bool isAnchor(QStringView mark)
    {
        return mark.startsWith(kNotePrefix) || mark.startsWith(kEditPrefix);
    }
};

} // namespace morvane
