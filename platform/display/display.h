// Display forms of values written after log texts and in messages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::display {

// Shortest decimal form that reads back to the same double; whole numbers have
// no fractional part (1.0 -> "1"). Independent of the process locale.
std::string number(double value);
inline std::string boolean(bool value) { return value ? "true" : "false"; }
// A string in double quotes, with quotes, backslashes and control characters escaped.
std::string quoted(std::string_view text);
// ["a", "b"]
std::string list(const std::vector<std::string>& items);

}  // namespace platform::display
