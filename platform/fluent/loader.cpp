/*
 * Builds a domain's Loader. English is loaded first, the requested languages are negotiated
 * against the files present, and each chosen bundle is loaded in that order, with English taking
 * its negotiated slot. lookup then asks the bundles best first and returns the first text found.
 */
#include "platform/display/display.h"
#include "platform/fatal/fatal.h"
#include "platform/fluent/bundle.h"
#include "platform/fluent/fluent.h"
#include "platform/fluent/languages.h"
#include "platform/log/log.h"

namespace platform::fluent {

namespace {

const std::string kFallback = "en";

// Each failure (missing file, parse error or duplicate id) comes back as an Error that names the
// path.
Result<std::unique_ptr<Bundle>> load_bundle(const std::string& domain, const ResourceSet& resources,
                                            const std::string& language) {
    const std::string path = language + "/" + domain + ".ftl";
    auto text = resources.get(path);
    if (!text) return Error("No resource " + display::quoted(path));
    auto parsed = syntax::parse(*text);
    if (!parsed) return std::move(parsed).error().context("Cannot parse " + display::quoted(path));
    auto bundle = std::make_unique<Bundle>(language);
    if (auto added = bundle->add_resource(std::move(*parsed)); !added) {
        return std::move(added).error().context("Cannot add " + display::quoted(path));
    }
    return bundle;
}

// The languages that have a file of this domain ("de/zyr_player.ftl" -> "de").
std::vector<std::string> available_languages(const std::string& domain, const ResourceSet& resources) {
    // For domain "app", "de/app.ftl" becomes "de". The size check needs at least one character
    // before the suffix.
    const std::string suffix = "/" + domain + ".ftl";
    std::vector<std::string> languages;
    for (const auto& path : resources.paths()) {
        if (path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
            languages.push_back(path.substr(0, path.size() - suffix.size()));
        }
    }
    return languages;
}

}  // namespace

Loader Loader::create(std::string domain, const ResourceSet& resources, std::string_view log_target,
                      const std::vector<std::string>& requested_languages) {
    Loader loader;
    loader.domain_ = std::move(domain);
    // English is loaded before negotiation, so a broken English file stops the process whatever
    // the user asked for.
    auto fallback = load_bundle(loader.domain_, resources, kFallback);
    if (!fallback) fatal("Error while loading fallback language: " + fallback.error().joined());

    const auto selected = negotiate(requested_languages, available_languages(loader.domain_, resources), kFallback);
    for (const auto& language : selected) {
        if (language == kFallback) {
            // Keeps English in its negotiated place: requested [en, de] puts en before de.
            loader.bundles_.emplace_back(language, nullptr);  // filled in below
            continue;
        }
        auto bundle = load_bundle(loader.domain_, resources, language);
        if (!bundle) {
            ZLOG_ERROR(log_target, "Error while loading language: " + bundle.error().joined());
            // One failure drops every language loaded so far, and the line below then leaves
            // English alone.
            loader.bundles_.clear();
            break;
        }
        loader.bundles_.emplace_back(language, std::move(*bundle));
    }
    if (loader.bundles_.empty()) loader.bundles_.emplace_back(kFallback, nullptr);
    // negotiate adds "en" once, and the failure path adds it once, so exactly one slot receives
    // the fallback bundle.
    for (auto& [language, bundle] : loader.bundles_) {
        if (language == kFallback) bundle = std::move(*fallback);
    }
    return loader;
}

Loader::~Loader() = default;
Loader::Loader(Loader&&) noexcept = default;
Loader& Loader::operator=(Loader&&) noexcept = default;

std::string Loader::lookup(std::string_view id, std::optional<std::string_view> attribute, const Args& args) const {
    for (const auto& [language, bundle] : bundles_) {
        // Every slot holds a bundle by now. If German lacks an id, English formats it.
        if (auto text = bundle->format(id, attribute, args)) return *text;
    }
    std::string name(id);
    if (attribute) name += "." + std::string(*attribute);
    return "Unknown localization " + name;
}

std::vector<std::string> Loader::languages() const {
    std::vector<std::string> out;
    for (const auto& entry : bundles_) out.push_back(entry.first);
    return out;
}

}  // namespace platform::fluent
