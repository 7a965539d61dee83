// The record a panic leaves in the run directory.
#pragma once

#include <ctime>
#include <string>

#include "platform/fatal/fatal.h"

namespace zyr_investigator::panic_record {

// "Thread '<name>' panicked at '<message>': <file>:<line>:<column>", a line end and the stack trace.
std::string compose(const platform::PanicInfo& info);

// The UTC time in RFC 3339 form with "Z" and the extension "panic": whole
// seconds when the fraction is zero, nine fraction digits otherwise.
std::string file_name(const std::timespec& utc);

}  // namespace zyr_investigator::panic_record
