// Localisation of the playback package (domain "zyr_player_components").
#pragma once

#include <string>
#include <string_view>

#include "platform/fluent/fluent.h"

namespace zyr_player_components::localization {

// The package's Fluent files, stored in the program (generated from i18n/).
const platform::fluent::ResourceSet* resources();

// Creates the loader once; later calls do nothing.
void init();
// Creates the loader on first use, so a text may be looked up before init().
const platform::fluent::Domain& domain();

inline std::string tr(std::string_view id, const platform::fluent::Args& args = {}) { return domain().tr(id, args); }
inline std::string tr(std::string_view id, std::string_view attribute, const platform::fluent::Args& args = {}) {
    return domain().tr(id, attribute, args);
}

}  // namespace zyr_player_components::localization
