/*
 * Turns values into the text forms used in logs and messages. Numbers go through std::to_chars,
 * which never consults the locale. Strings are double-quoted with escapes, and list quotes each
 * item through quoted and puts them between brackets.
 */
#include "platform/display/display.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace platform::display {

std::string number(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[512];  // enough for every double in fixed notation
    // With fixed format and no precision, to_chars picks the fewest digits that read back exactly,
    // so 0.1 gives "0.1" and 1e21 is written out in full.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc()) {
        // If fixed notation does not fit the buffer, this falls back to the general form, where
        // to_chars may choose scientific notation.
        end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    }
    return std::string(buffer, end);
}

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char esc[16];
                    std::snprintf(esc, sizeof esc, "\\u{%x}", c);
                    out += esc;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

std::string list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += quoted(items[i]);
    }
    out += ']';
    return out;
}

}  // namespace platform::display
