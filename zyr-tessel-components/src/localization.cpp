/*
 * Holds the package's single Fluent text domain: init() loads it, and domain() hands out that one
 * instance.
 */
#include "zyr-tessel-components/src/localization.h"

namespace zyr_tessel_components::localization {

namespace {
platform::fluent::Domain g_domain("zyr_tessel_components", resources);
}

void init() { g_domain.init(); }
const platform::fluent::Domain& domain() { return g_domain; }

}  // namespace zyr_tessel_components::localization
