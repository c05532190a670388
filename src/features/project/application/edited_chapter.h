// What autosave needs of the chapter editor: the chapter as it stands and a notification after
// every change. A notification about the selection alone leaves the document object the same
// (MorvaneDocument::isSameAs), which is how autosave tells text changes apart.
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

    // Calls `listener` on `context`'s thread after every change notification of the editor,
    // until `context` is destroyed or the connection is broken.
    virtual QMetaObject::Connection onChanged(QObject *context, std::function<void()> listener) = 0;
};

} // namespace morvane
