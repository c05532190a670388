// What autosave needs of the chapter editor: the chapter as it stands, a notification after every
// change, and a revision that tells text changes from selection changes. Autosave watches the
// revision rather than the chapter: holding the chapter value would keep the editor's block list
// shared, and the next keystroke would copy all of it.
#pragma once

#include "core/model/morvane_document.h"

#include <QMetaObject>
#include <QObject>

#include <functional>

namespace morvane {

class EditedChapter
{
public:
    virtual ~EditedChapter() = default;

    virtual MorvaneDocument currentDocument() const = 0;
    // Changes with every change of the chapter; stays when only the selection moved.
    virtual qint64 revision() const = 0;

    // Calls `listener` on `context`'s thread after every change notification of the editor,
    // until `context` is destroyed or the connection is broken.
    virtual QMetaObject::Connection onChanged(QObject *context, std::function<void()> listener) = 0;
};

} // namespace morvane
