// The syntax tree of a Fluent resource and its parser.
//
// The parser is strict: any syntax error fails the whole resource, so a broken
// translation is noticed when its language is loaded rather than shown to the
// user as half a file.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error/error.h"

namespace platform::fluent::syntax {

struct Expression;

// Text when `placeable` is empty, otherwise a placeable.
struct PatternElement {
    std::string text;
    std::unique_ptr<Expression> placeable;
};
using Pattern = std::vector<PatternElement>;

// A variant of a select expression: an identifier key ("one") or a number key ([0]).
struct Variant {
    std::string key;
    std::optional<double> number;
    Pattern value;
};

struct Expression {
    enum class Kind { String, Number, Variable, Message, Term, Function, Placeable, Select };
    Kind kind = Kind::String;
    // String: the unescaped value; Number: the literal as written; otherwise the identifier.
    std::string text;
    double number = 0;
    std::optional<std::string> attribute;
    // Function and term calls: the arguments. Placeable: [0] is the inner expression.
    // Select: [0] is the selector.
    std::vector<Expression> positional;
    std::vector<std::string> named_keys;
    std::vector<Expression> named_values;
    std::vector<Variant> variants;
    std::size_t default_variant = 0;
};

struct Attribute {
    std::string id;
    Pattern value;
};

struct Entry {
    bool term = false;  // "-name = ..."
    std::string id;     // without the leading "-" of a term
    std::optional<Pattern> value;
    std::vector<Attribute> attributes;
};

struct Resource {
    std::vector<Entry> entries;
};

// Errors read "line L, column C: <what was expected>".
Result<Resource> parse(std::string_view source);

}  // namespace platform::fluent::syntax
