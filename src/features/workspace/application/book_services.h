// The services of an open book, owned in one place: each made by the section it belongs to (or
// by the state of the screen), kept under its name, and let go in the reverse order of their
// making, a service with a dispose() disposed of first. It only owns: a section is handed what it
// needs of the others when it is made (book_sections.h), never finds it here.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace morvane {

class BookServices
{
public:
    BookServices() = default;
    BookServices(const BookServices &) = delete;
    BookServices &operator=(const BookServices &) = delete;
    // Lets what is left go, newest first.
    ~BookServices() { releaseAll({}); }

    // Takes `service` under `name`; null is taken as nothing made.
    template <typename Service> Service *add(const QString &name, std::unique_ptr<Service> made)
    {
        Service *service = made.get();
        if (!service)
            return nullptr;
        m_made.push_back({ name, [held = std::shared_ptr<Service>(std::move(made))]() mutable {
                              if constexpr (requires { held->dispose(); })
                                  held->dispose();
                              held.reset();
                          } });
        return service;
    }
    // Keeps `owned` (a section itself, made after its services) to let it go before them; under
    // no name, it is not one of names().
    template <typename Owned> Owned *keep(std::unique_ptr<Owned> owned)
    {
        Owned *kept = owned.get();
        m_made.push_back({ QString(),
            [held = std::shared_ptr<Owned>(std::move(owned))]() mutable { held.reset(); } });
        return kept;
    }

    // The services' names, in the order they were made.
    QStringList names() const
    {
        QStringList names;
        for (const Made &made : m_made) {
            if (!made.name.isEmpty())
                names.append(made.name);
        }
        return names;
    }
    // Lets everything go, newest first, telling `released` each service's name as it goes.
    void releaseAll(const std::function<void(const QString &)> &released)
    {
        while (!m_made.empty()) {
            Made made = std::move(m_made.back());
            m_made.pop_back();
            made.release();
            if (released && !made.name.isEmpty())
                released(made.name);
        }
    }

private:
    struct Made
    {
        QString name;
        std::function<void()> release;
    };

    std::vector<Made> m_made;
};

} // namespace morvane
