// The name of a message for the log, taken from its type: "Seek" for
// zyr_player::app::msg::Seek. No table beside the types to keep in step.
#pragma once

#include <string_view>
#include <variant>

namespace platform::component {

namespace detail {

// The unqualified name of T, cut from the compiler's signature of this
// function ("... [with T = a::b::Seek; ...]" in GCC, "... [T = a::b::Seek]" in Clang).
template <class T>
consteval std::string_view type_name() {
    constexpr std::string_view signature = __PRETTY_FUNCTION__;
    constexpr std::string_view marker = "T = ";
    const std::size_t start = signature.find(marker) + marker.size();
    // The qualified name ends at the first ';' or ']' outside template arguments;
    // its last component starts after the last "::" outside them.
    int depth = 0;
    std::size_t end = start;
    std::size_t last = start;
    for (; end < signature.size(); ++end) {
        const char c = signature[end];
        if (c == '<' || c == '(')
            ++depth;
        else if (c == '>' || c == ')')
            --depth;
        else if (depth == 0 && (c == ';' || c == ']'))
            break;
        else if (depth == 0 && c == ':' && end + 1 < signature.size() && signature[end + 1] == ':')
            last = end + 2;
    }
    return signature.substr(last, end - last);
}

}  // namespace detail

template <class T>
inline constexpr std::string_view message_name_v = detail::type_name<T>();

// The name of the alternative `message` holds.
template <class... Ts>
std::string_view message_name(const std::variant<Ts...>& message) {
    return std::visit([](const auto& m) { return message_name_v<std::decay_t<decltype(m)>>; }, message);
}

}  // namespace platform::component
