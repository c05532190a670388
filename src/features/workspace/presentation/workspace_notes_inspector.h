// The notes panel while notes have no panel of their own: a header and a short note that the
// section is coming.
#pragma once

#include <QWidget>

namespace morvane {

class WorkspaceNotesInspector : public QWidget
{
    Q_OBJECT

public:
    explicit WorkspaceNotesInspector(QWidget *parent = nullptr);
};

} // namespace morvane
