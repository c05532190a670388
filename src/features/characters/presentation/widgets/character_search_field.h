// The search field of the characters section: every change reports the whole text at once.
#pragma once

#include <QWidget>

#include <functional>

class QLineEdit;

namespace morvane {

class CharacterSearchField : public QWidget
{
    Q_OBJECT

public:
    CharacterSearchField(const QString &text, std::function<void(const QString &)> onChanged,
        QWidget *parent = nullptr);

    // A value from outside that differs from the field's text replaces it, the caret at its end.
    void setText(const QString &text);
    QLineEdit *lineEdit() const { return m_edit; }

private:
    QLineEdit *m_edit;
    std::function<void(const QString &)> m_onChanged;
};

} // namespace morvane
