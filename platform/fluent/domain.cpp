/*
 * Builds a package's Loader lazily. init() calls the stored resources function and reads the
 * desktop languages once per process, logging under "<name>::localization". loader() and both tr
 * overloads stop the process if init() never ran.
 */
#include "platform/fatal/fatal.h"
#include "platform/fluent/fluent.h"

namespace platform::fluent {

Domain::Domain(std::string name, const ResourceSet* (*resources)()) : name_(std::move(name)), resources_(resources) {}

void Domain::init() {
    loader_.get_or_init(
        [&] { return Loader::create(name_, *resources_(), name_ + "::localization", desktop_languages()); });
}

const Loader& Domain::loader() const {
    const Loader* loader = loader_.get();
    if (!loader) fatal("Localization is not initialized");
    return *loader;
}

std::string Domain::tr(std::string_view id, const Args& args) const { return loader().lookup(id, std::nullopt, args); }

std::string Domain::tr(std::string_view id, std::string_view attribute, const Args& args) const {
    return loader().lookup(id, attribute, args);
}

}  // namespace platform::fluent
