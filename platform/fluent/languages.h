// Choosing the languages of a domain from the user's requested ones.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::fluent {

using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The requested languages as tags ("de-DE"), best first, read from the first
// set variable of LANGUAGE (a ":"-separated list), LC_ALL, LC_MESSAGES and LANG.
// "C" and "POSIX" request nothing; codeset and modifier are dropped.
std::vector<std::string> requested_languages(const EnvLookup& lookup);

// The available tags that match the requested ones, in requested order: an
// exact match (ignoring case and "_"/"-") first, then any tag of the same
// primary language ("de-AT" finds "de"). `fallback` ends the list unless
// already in it.
std::vector<std::string> negotiate(const std::vector<std::string>& requested, const std::vector<std::string>& available,
                                   const std::string& fallback);

}  // namespace platform::fluent
