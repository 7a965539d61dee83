/*
 * One Fluent domain over the program's stored resources; localization_loader initialises it,
 * domain() returns it.
 */
#include "src/localization/localization.h"

namespace zyr_player::localization {

namespace {
platform::fluent::Domain g_domain("zyr_player", resources);
}

void localization_loader() { g_domain.init(); }
const platform::fluent::Domain& domain() { return g_domain; }

}  // namespace zyr_player::localization
