// The services of an open book, owned in one place: each made by the section it belongs to (or
// by the state of the screen), kept under its name, and let go in the reverse order of their
// making, a service with a dispose() disposed of first. A section finds what the sections made
// before it offer by the type it needs (a service's own type, or an interface it was offered
// as), never by asking for the section.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <type_traits>
#include <unordered_map>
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

    // Takes `service` under `name` and offers it by its own type; null is taken as nothing made.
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
        offer<Service>(service);
        return service;
    }
    // Keeps `owned` (a section itself, made after its services) to let it go before them; under
    // no name, it is not one of services().
    template <typename Owned> Owned *keep(std::unique_ptr<Owned> owned)
    {
        Owned *kept = owned.get();
        m_made.push_back({ QString(),
            [held = std::shared_ptr<Owned>(std::move(owned))]() mutable { held.reset(); } });
        return kept;
    }
    // Offers `service`, made and owned elsewhere in the book, as `Interface`.
    template <typename Interface> void offer(Interface *service)
    {
        m_offered[key<Interface>()] = service;
    }
    // What was offered as `Service`; none when no section offers one (the sample book, a store
    // that could not be made).
    template <typename Service> Service *find() const
    {
        const auto found = m_offered.find(key<Service>());
        return found == m_offered.end() ? nullptr : static_cast<Service *>(found->second);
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
        // Nothing gone is found any more, even by what goes after it.
        m_offered.clear();
        while (!m_made.empty()) {
            Made made = std::move(m_made.back());
            m_made.pop_back();
            made.release();
            if (released && !made.name.isEmpty())
                released(made.name);
        }
    }

private:
    // One address for each type, whether or not the type is complete where it is asked for.
    template <typename Service> static const void *key()
    {
        static const char kKey = 0;
        return &kKey;
    }

    struct Made
    {
        QString name;
        std::function<void()> release;
    };

    std::vector<Made> m_made;
    std::unordered_map<const void *, void *> m_offered;
};

} // namespace morvane
