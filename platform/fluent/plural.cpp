#include "platform/fluent/plural.h"

namespace platform::fluent {

std::string_view plural_category(std::string_view /*language*/, double number) {
    // A double that equals 1 exactly has no visible fraction digits in its
    // shortest form ("1"), so it is the integer 1.
    return number == 1.0 ? "one" : "other";
}

}  // namespace platform::fluent
