// Localisation of the main program (domain "zyr_player").
#pragma once

#include <string>
#include <string_view>

#include "platform/fluent/fluent.h"

namespace zyr_player::localization {

// The program's Fluent files, stored in the program (generated from i18n/).
const platform::fluent::ResourceSet* resources();

// Creates the program's loader once; later calls do nothing.
void localization_loader();
const platform::fluent::Domain& domain();

inline std::string tr(std::string_view id, const platform::fluent::Args& args = {}) { return domain().tr(id, args); }
inline std::string tr(std::string_view id, std::string_view attribute, const platform::fluent::Args& args = {}) {
    return domain().tr(id, attribute, args);
}

}  // namespace zyr_player::localization
