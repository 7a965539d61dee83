// Localisation of the base package (domain "zyr_base").
#pragma once

#include "platform/fluent/fluent.h"

namespace zyr_base::localization {

// The package's Fluent files, stored in the program (generated from i18n/).
const platform::fluent::ResourceSet* resources();

// Creates the loader once; later calls do nothing.
void init();
const platform::fluent::Domain& domain();

}  // namespace zyr_base::localization
