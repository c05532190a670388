// The field a chapter is renamed in, in place of its title (key "rename-chapter-field-<id>"),
// and the rule a rename is committed by.
#pragma once

#include <QLineEdit>

#include <optional>

namespace morvane {

class NavigationRenameField : public QLineEdit
{
    Q_OBJECT

public:
    NavigationRenameField(const QString &chapterId, QWidget *parent);

    // Takes the title the rename starts from, all of it selected. Only the first one counts: a
    // title changed from outside while the author types is not put over the typing.
    void start(const QString &title);

    // The title to rename the chapter to: the typed text trimmed, or none when that is empty or
    // the title the chapter has.
    static std::optional<QString> committedTitle(const QString &typed, const QString &current);

private:
    bool m_started = false;
};

} // namespace morvane
