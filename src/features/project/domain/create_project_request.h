// What the author typed in the form that creates a project.
#pragma once

#include <QString>

namespace morvane {

class CreateProjectRequest
{
public:
    CreateProjectRequest(QString title, QString author)
        : m_title(std::move(title))
        , m_author(std::move(author))
    { }

    const QString &title() const { return m_title; }
    const QString &author() const { return m_author; }

    friend bool operator==(const CreateProjectRequest &, const CreateProjectRequest &) = default;

private:
    QString m_title;
    QString m_author;
};

} // namespace morvane
