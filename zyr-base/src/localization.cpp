/*
 * Holds the package's one Fluent domain, which both init and domain reach.
 */
#include "zyr-base/src/localization.h"

namespace zyr_base::localization {

namespace {
platform::fluent::Domain g_domain("zyr_base", resources);
}

void init() { g_domain.init(); }
const platform::fluent::Domain& domain() { return g_domain; }

}  // namespace zyr_base::localization
