// Permission cases that root would pass by its privileges alone.
#pragma once

namespace zyr_test {

// As root, runs the current test again in a child process as user "nobody"
// (setpriv --reuid=nobody --regid=nogroup --clear-groups), with HOME and
// TMPDIR in a temporary directory of that user, records the child's outcome
// as this test's and answers true: the caller returns at once. As any other
// user, answers false and the test goes on in this process.
//
//     TEST(Archive, UnreadableFileIsLeftOut) {
//         if (zyr_test::reran_unprivileged()) return;
//         ...  // runs as an ordinary user, in CI too
//     }
bool reran_unprivileged();

}  // namespace zyr_test
