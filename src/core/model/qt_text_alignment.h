// The Qt alignment a paragraph alignment is laid out with, shared by the page editor and the PDF.
#pragma once

#include "core/model/document_text_alignment.h"

#include <Qt>

namespace morvane {

inline Qt::Alignment qtAlignment(DocumentTextAlignment alignment)
{
    switch (alignment) {
    case DocumentTextAlignment::center:
        return Qt::AlignHCenter;
    case DocumentTextAlignment::right:
        return Qt::AlignRight;
    case DocumentTextAlignment::justify:
        return Qt::AlignJustify;
    case DocumentTextAlignment::left:
        break;
    }
    return Qt::AlignLeft;
}

} // namespace morvane
