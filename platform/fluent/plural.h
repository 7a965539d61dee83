// CLDR plural categories for the languages the program ships.
#pragma once

#include <string_view>

namespace platform::fluent {

// The cardinal category of `number` in `language` (a tag such as "de-DE"):
// "one" for the integer 1, "other" otherwise (1.5 is "other"). This is the rule
// of English and German; other languages fall back to it too.
std::string_view plural_category(std::string_view language, double number);

}  // namespace platform::fluent
