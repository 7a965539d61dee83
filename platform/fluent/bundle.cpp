/*
 * Formats the messages of one language. A Bundle keeps messages and terms in two maps keyed by id,
 * which add_resource fills. format picks a message or one of its attributes and hands that pattern
 * to a fresh Resolver. The Resolver walks the pattern's elements and turns each placeable into a
 * Value through message, term, function and select references, which call back into pattern. It
 * keeps a stack of the patterns in progress to cut reference cycles, and it swaps its argument map
 * while a term's body is formatted.
 */
#include "platform/fluent/bundle.h"

#include <algorithm>
#include <vector>

#include "platform/display/display.h"
#include "platform/fluent/plural.h"

namespace platform::fluent {

namespace {

using syntax::Expression;
using syntax::Pattern;
using Kind = syntax::Expression::Kind;

// Deep enough for any real resource; deeper means a reference cycle.
constexpr int kMaxDepth = 64;

const syntax::Attribute* find_attribute(const syntax::Entry& entry, std::string_view name) {
    for (const auto& attribute : entry.attributes) {
        if (attribute.id == name) return &attribute;
    }
    return nullptr;
}

std::string display(const Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    return display::number(std::get<double>(value));
}

}  // namespace

// Lives for one format call. bundle_ supplies the maps and the language, and args_ points at the
// caller's arguments except while a term is being formatted.
class Resolver {
public:
    Resolver(const Bundle& bundle, const Args& args) : bundle_(bundle), args_(&args) {}

    std::string pattern(const Pattern& pattern) {
        if (std::find(active_.begin(), active_.end(), &pattern) != active_.end() ||
            active_.size() >= static_cast<std::size_t>(kMaxDepth)) {
            return "{???}";
        }
        // The pattern stays on the stack only during this call, so the same message used twice
        // side by side ("{a} {a}") is not taken for a cycle.
        active_.push_back(&pattern);
        std::string out;
        for (const auto& element : pattern) {
            out += element.placeable ? display(expression(*element.placeable)) : element.text;
        }
        active_.pop_back();
        return out;
    }

private:
    const Bundle& bundle_;
    const Args* args_;
    std::vector<const Pattern*> active_;

    Value expression(const Expression& e) {
        switch (e.kind) {
            case Kind::String: return e.text;
            case Kind::Number: return e.text;  // as written: "1.50" keeps its digits
            case Kind::Variable: {
                auto it = args_->find(e.text);
                // An unset variable becomes its own placeholder text, so formatting goes on
                // instead of failing.
                if (it == args_->end()) return "{$" + e.text + "}";
                return it->second;
            }
            case Kind::Message: return message(e);
            case Kind::Term: return term(e);
            case Kind::Function: return function(e);
            case Kind::Placeable: return expression(e.positional.front());
            case Kind::Select: return select(e);
        }
        return std::string();
    }

    // Used for selectors, for NUMBER()'s argument and for a term's named arguments. Other
    // expressions keep their type, so a numeric variable stays a double and a string stays a
    // string.
    Value selector_value(const Expression& e) {
        // Number literals select by value, not by their written form.
        if (e.kind == Kind::Number) return e.number;
        return expression(e);
    }

    std::string message(const Expression& e) {
        // The placeholder for a failed reference, such as "{greeting.title}". It is returned when
        // the message, its attribute or its value is absent.
        const std::string shown = "{" + e.text + (e.attribute ? "." + *e.attribute : "") + "}";
        auto it = bundle_.messages_.find(e.text);
        if (it == bundle_.messages_.end()) return shown;
        if (e.attribute) {
            const auto* attribute = find_attribute(it->second, *e.attribute);
            return attribute ? pattern(attribute->value) : shown;
        }
        // A message defined only with attributes has no value, so a bare reference to it shows the
        // placeholder.
        return it->second.value ? pattern(*it->second.value) : shown;
    }

    std::string term(const Expression& e) {
        const std::string shown = "{-" + e.text + (e.attribute ? "." + *e.attribute : "") + "}";
        auto it = bundle_.terms_.find(e.text);
        if (it == bundle_.terms_.end()) return shown;
        const Pattern* body = &*it->second.value;
        if (e.attribute) {
            const auto* attribute = find_attribute(it->second, *e.attribute);
            if (!attribute) return shown;
            body = &attribute->value;
        }
        // A term sees only the arguments of its own call, never the message's.
        Args local;
        // -brand(case: "genitive") gives local = {case: "genitive"}. A number literal argument
        // becomes a double through selector_value.
        for (std::size_t i = 0; i < e.named_keys.size(); ++i) {
            local[e.named_keys[i]] = selector_value(e.named_values[i]);
        }
        // The caller's arguments are put back afterwards, so later placeables of the calling
        // pattern see them again.
        const Args* outer = args_;
        args_ = &local;
        std::string out = pattern(*body);
        args_ = outer;
        return out;
    }

    Value function(const Expression& e) {
        // NUMBER() passes its number through so it can be selected on.
        if (e.text == "NUMBER" && e.positional.size() == 1) {
            // NUMBER($n) with n = 3 returns 3.0. A string argument, any other function or any
            // other argument count falls through to the "{NAME()}" placeholder.
            Value value = selector_value(e.positional.front());
            if (std::holds_alternative<double>(value)) return value;
        }
        return "{" + e.text + "()}";
    }

    // A number selector matches only numeric keys, by value, and a string selector matches only
    // identifier keys, by text. With selector 1 and variants [1], [one], *[other], [1] is chosen.
    // With 1.5 no key matches, and the plural category "other" picks *[other].
    std::string select(const Expression& e) {
        const Value selector = selector_value(e.positional.front());
        const auto& variants = e.variants;
        const syntax::Variant* chosen = nullptr;
        // Exact keys first ([0] before [one]), then the plural category.
        for (const auto& variant : variants) {
            if (const auto* number = std::get_if<double>(&selector)) {
                if (variant.number && *variant.number == *number) chosen = &variant;
            } else if (!variant.number && variant.key == std::get<std::string>(selector)) {
                chosen = &variant;
            }
            if (chosen) break;
        }
        if (!chosen) {
            if (const auto* number = std::get_if<double>(&selector)) {
                const std::string_view category = plural_category(bundle_.language_, *number);
                for (const auto& variant : variants) {
                    if (!variant.number && variant.key == category) {
                        chosen = &variant;
                        break;
                    }
                }
            }
        }
        if (!chosen) chosen = &variants[e.default_variant];
        return pattern(chosen->value);
    }
};

// Messages and terms live in separate maps, so "brand" and "-brand" do not clash. A duplicate
// returns the error "\"-brand\" is defined twice" at once, and the entries read before it stay
// added.
Status Bundle::add_resource(syntax::Resource resource) {
    for (auto& entry : resource.entries) {
        auto& table = entry.term ? terms_ : messages_;
        const std::string shown = (entry.term ? "-" : "") + entry.id;
        if (table.count(entry.id)) return Error("\"" + shown + "\" is defined twice");
        std::string id = entry.id;
        table.emplace(std::move(id), std::move(entry));
    }
    return {};
}

// Returns nothing when the message, the attribute or the message's value is missing, so the Loader
// can try its next language. Problems inside the pattern still produce text.
std::optional<std::string> Bundle::format(std::string_view id, std::optional<std::string_view> attribute,
                                          const Args& args) const {
    auto it = messages_.find(id);
    if (it == messages_.end()) return std::nullopt;
    const Pattern* body = nullptr;
    if (attribute) {
        const auto* found = find_attribute(it->second, *attribute);
        if (!found) return std::nullopt;
        body = &found->value;
    } else {
        if (!it->second.value) return std::nullopt;
        body = &*it->second.value;
    }
    Resolver resolver(*this, args);
    return resolver.pattern(*body);
}

}  // namespace platform::fluent
