// The tracing hook around work whose duration matters (chapter saves, layout passes). It runs the
// action at once and records nothing, so wrapping adds no work and changes no result or error;
// it marks the places a profiler would hook into.
#pragma once

#include <initializer_list>
#include <string_view>
#include <utility>

namespace morvane {

class InteractionTrace
{
public:
    using Details = std::initializer_list<std::pair<std::string_view, long long>>;

    template <typename Action>
    static decltype(auto) measure(std::string_view label, Action &&action)
    {
        return measure(label, {}, std::forward<Action>(action));
    }
    template <typename Action>
    static decltype(auto) measure(std::string_view, Details, Action &&action)
    {
        return std::forward<Action>(action)();
    }

    // For an action that returns a QFuture: the future itself comes back unchanged.
    template <typename Action>
    static decltype(auto) measureAsync(std::string_view label, Action &&action)
    {
        return measure(label, {}, std::forward<Action>(action));
    }
    template <typename Action>
    static decltype(auto) measureAsync(std::string_view label, Details details, Action &&action)
    {
        return measure(label, details, std::forward<Action>(action));
    }
};

} // namespace morvane
