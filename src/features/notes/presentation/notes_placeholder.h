// The notes panel of a book without notes of its own (the sample book, a book whose notes cannot
// be reached): a header and a short note that the section is coming.
#pragma once

#include <QWidget>

namespace morvane {

class NotesPlaceholder : public QWidget
{
    Q_OBJECT

public:
    explicit NotesPlaceholder(QWidget *parent = nullptr);
};

} // namespace morvane
