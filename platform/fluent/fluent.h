// Fluent localisation: messages looked up by id, formatted in the best
// language the user asked for, with English as the fallback.
//
// A package keeps one Domain. Its resources ("<lang>/<domain>.ftl") are stored
// inside the program; init() picks the languages once per process.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/once/once_cell.h"

namespace platform::fluent {

// A Fluent variable: a string or a number.
using Value = std::variant<std::string, double>;
using Args = std::map<std::string, Value, std::less<>>;

// A read-only table from relative path ("en/zyr_player.ftl") to UTF-8 text.
class ResourceSet {
public:
    explicit ResourceSet(std::vector<std::pair<std::string, std::string_view>> files);
    // "\" in the path is read as "/"; a miss yields nothing.
    std::optional<std::string_view> get(std::string_view path) const;
    std::vector<std::string> paths() const;

private:
    std::vector<std::pair<std::string, std::string_view>> files_;
};

class Bundle;  // the parsed messages of one language

class Loader {
public:
    // Loads the fallback "en" (failure is fatal: "Error while loading fallback
    // language: ..."), then the requested languages found in `resources`, in the
    // requested order. A failure there is logged at Error under `log_target`
    // ("Error while loading language: ...") and English stays alone.
    static Loader create(std::string domain, const ResourceSet& resources, std::string_view log_target,
                         const std::vector<std::string>& requested_languages);
    ~Loader();
    Loader(Loader&&) noexcept;
    Loader& operator=(Loader&&) noexcept;

    // The first loaded language that has the message (and attribute) formats it;
    // a missing id yields the placeholder "Unknown localization <id>".
    std::string lookup(std::string_view id, std::optional<std::string_view> attribute = std::nullopt,
                       const Args& args = {}) const;
    // The loaded language tags, best first, always ending with "en".
    std::vector<std::string> languages() const;

private:
    Loader() = default;
    std::string domain_;
    std::vector<std::pair<std::string, std::unique_ptr<Bundle>>> bundles_;
};

// The user's requested languages, in order of preference (from the locale
// environment: LANGUAGE, LC_ALL, LC_MESSAGES, LANG), as language tags ("de-DE").
std::vector<std::string> desktop_languages();

// One package's process-wide loader.
class Domain {
public:
    Domain(std::string name, const ResourceSet* (*resources)());
    // Creates the loader once; later calls do nothing.
    void init();
    // Stops the process with "Localization is not initialized" before init().
    const Loader& loader() const;
    std::string tr(std::string_view id, const Args& args = {}) const;
    std::string tr(std::string_view id, std::string_view attribute, const Args& args = {}) const;

private:
    std::string name_;
    const ResourceSet* (*resources_)();
    OnceCell<Loader> loader_;
};

}  // namespace platform::fluent
