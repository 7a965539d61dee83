/*
 * Turns the locale environment into language tags and matches them against the languages a domain
 * ships. desktop_languages feeds requested_languages from getenv.
 */
#include "platform/fluent/languages.h"

#include <algorithm>
#include <cstdlib>

#include "platform/fluent/fluent.h"

namespace platform::fluent {

namespace {

// "de_DE.UTF-8@euro" -> "de-DE"; nothing for "C", "POSIX" and empty entries.
std::optional<std::string> locale_to_tag(std::string_view locale) {
    // When neither "." nor "@" is present, find_first_of gives npos and substr keeps the whole
    // string.
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") return std::nullopt;
    std::string tag(locale);
    std::replace(tag.begin(), tag.end(), '_', '-');
    return tag;
}

std::string normalized(std::string_view tag) {
    std::string out(tag);
    for (char& c : out) {
        if (c == '_') c = '-';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string primary(std::string_view tag) { return normalized(tag.substr(0, tag.find_first_of("-_"))); }

}  // namespace

std::vector<std::string> requested_languages(const EnvLookup& lookup) {
    std::vector<std::string> tags;
    // Only the first set, non-empty variable is read. With LANGUAGE="C" and LANG="de_DE.UTF-8" the
    // result is empty, because the break below stops after LANGUAGE.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        auto value = lookup(name);
        if (!value || value->empty()) continue;
        std::string_view rest = *value;
        // Splits on ":" and drops repeats, so "de:de_DE:de" gives de, de-DE.
        while (true) {
            const auto colon = rest.find(':');
            if (auto tag = locale_to_tag(rest.substr(0, colon))) {
                if (std::find(tags.begin(), tags.end(), *tag) == tags.end()) tags.push_back(*tag);
            }
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
        break;
    }
    return tags;
}

std::vector<std::string> negotiate(const std::vector<std::string>& requested, const std::vector<std::string>& available,
                                   const std::string& fallback) {
    std::vector<std::string> chosen;
    auto add = [&](const std::string& tag) {
        if (std::find(chosen.begin(), chosen.end(), tag) == chosen.end()) chosen.push_back(tag);
    };
    // Requested de-AT with available de and de-DE finds no exact match, so the primary pass adds
    // de and de-DE in available order. Chosen tags keep the available spelling.
    for (const auto& want : requested) {
        for (const auto& have : available) {
            if (normalized(have) == normalized(want)) add(have);
        }
        for (const auto& have : available) {
            if (primary(have) == primary(want)) add(have);
        }
    }
    add(fallback);
    return chosen;
}

std::vector<std::string> desktop_languages() {
    return requested_languages([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        // An unset variable gives nullopt. A variable that is set but empty is skipped by
        // requested_languages.
        if (!value) return std::nullopt;
        return std::string(value);
    });
}

}  // namespace platform::fluent
