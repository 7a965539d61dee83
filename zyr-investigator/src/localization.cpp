/*
 * Holds the program's single localisation domain, built over `resources`, and gives access to its
 * loading and lookup.
 */
#include "zyr-investigator/src/localization.h"

namespace zyr_investigator::localization {

namespace {
platform::fluent::Domain g_domain("zyr_investigator", resources);
}

void init() { g_domain.init(); }
const platform::fluent::Domain& domain() { return g_domain; }

}  // namespace zyr_investigator::localization
