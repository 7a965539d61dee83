// The parsed messages and terms of one language, and their formatting.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error/error.h"
#include "platform/fluent/fluent.h"
#include "platform/fluent/syntax.h"

namespace platform::fluent {

class Bundle {
public:
    explicit Bundle(std::string language) : language_(std::move(language)) {}

    const std::string& language() const { return language_; }

    // Adds the entries of a resource; an id defined twice is an error.
    Status add_resource(syntax::Resource resource);

    // The formatted message or attribute; nothing when this language lacks it.
    // Problems inside the pattern (an unknown variable, a reference to a
    // missing message) show as "{$name}" / "{name}" in the text, as Fluent does.
    std::optional<std::string> format(std::string_view id, std::optional<std::string_view> attribute,
                                      const Args& args) const;

private:
    friend class Resolver;
    std::string language_;
    std::map<std::string, syntax::Entry, std::less<>> messages_;
    std::map<std::string, syntax::Entry, std::less<>> terms_;
};

}  // namespace platform::fluent
