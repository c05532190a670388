// The one way an immutable value makes a copy with one field changed, so that every withX() of
// a value type is a single line.
#pragma once

#include <utility>

namespace morvane {

template <typename Value, typename Field, typename Arg>
Value copyWithField(const Value &value, Field Value::*field, Arg &&arg)
{
    Value copy = value;
    copy.*field = std::forward<Arg>(arg);
    return copy;
}

} // namespace morvane
