/*
 * Lets a test running as root repeat itself as nobody. It re-executes this test binary through
 * setpriv with a gtest filter naming only the current case, then turns the child's exit status and
 * output into this test's expectations.
 */
#include "tests/support/unprivileged.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace zyr_test {

bool reran_unprivileged() {
    // Non-root callers get false and run the test body themselves.
    if (::geteuid() != 0) return false;
    const passwd* user = ::getpwnam("nobody");
    const group* group = ::getgrnam("nogroup");
    if (!user || !group) {
        ADD_FAILURE() << "no user nobody or group nogroup to run the case unprivileged";
        // Setup failures still answer true, so the body never runs with root's privileges.
        return true;
    }
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();

    TempDir home;
    // Replacing the mode with owner-only access before chown leaves nobody a private home.
    std::filesystem::permissions(home.path(), std::filesystem::perms::owner_all);
    if (::chown(home.path().c_str(), user->pw_uid, group->gr_gid) != 0) {
        ADD_FAILURE() << "cannot hand " << home.path() << " to nobody";
        return true;
    }
    // /proc/self/exe gives the running test binary, so the child runs this same build.
    const std::string binary = std::filesystem::read_symlink("/proc/self/exe").string();
    const ProgramResult child =
        run({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", binary, "--gtest_filter=" + name,
             "--gtest_brief=0"},
            environment_with({{"HOME", home.path().string()}, {"TMPDIR", home.path().string()}}), 300);
    // The child must have run exactly this case and passed it; a filter that
    // matched nothing would pass silently otherwise.
    EXPECT_EQ(child.status, 0) << "as nobody:\n" << child.out << child.err;
    EXPECT_NE(child.out.find("[       OK ] " + name), std::string::npos) << "as nobody:\n" << child.out << child.err;
    return true;
}

}  // namespace zyr_test
