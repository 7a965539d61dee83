#pragma once

namespace zyr_test {

// gtk_init() for test programs, which many at a time open the test run's one X
// server: under load that server now and then closes a new connection before
// its set-up is done (seen with two tests at a time on two cores; the socket
// itself always accepted). Such a refusal is tried again for a few seconds
// instead of failing a test before it checks anything; a display that stays
// away still ends the program, as gtk_init() does.
void init_gtk();

}  // namespace zyr_test
