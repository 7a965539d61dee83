// What the report-dialog tests share: one temporary home per test process with
// the report package set up in it, a report hook the tests can hold back, and
// driving a dialog's window as GTK would.
#pragma once

#include <adwaita.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>

#include "tests/support/gtk_init.h"
#include "tests/support/key_press.h"
#include "tests/support/main_loop.h"
#include "tests/support/process_home.h"
#include "tests/support/temp_dir.h"
#include "zyr-investigator/src/misc.h"
#include "zyr-investigator/src/paths.h"
#include "zyr-investigator/src/proc_dir.h"

namespace zyr_test {

// The report hook of these tests: writes "sysinfo.txt" as the program's does,
// and can be made to wait, so a test sees a report while it is being written.
class ReportHook {
public:
    static ReportHook& instance() {
        static ReportHook hook;
        return hook;
    }
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    int running() const { return running_; }
    int most_at_once() const { return most_at_once_; }
    int calls() const { return calls_; }

    static void call() { instance().run(); }

private:
    void run() {
        ++calls_;
        const int now = ++running_;
        for (int seen = most_at_once_; now > seen && !most_at_once_.compare_exchange_weak(seen, now);) {}
        zyr_investigator::misc::write_system_information();
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !held_; });
        --running_;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    std::atomic<int> running_{0};
    std::atomic<int> most_at_once_{0};
    std::atomic<int> calls_{0};
};

// GTK, libadwaita and the report package in a temporary home, once per process.
inline void set_up_report_dialogs() {
    static const bool done = [] {
        use_process_home();
        // The trash is looked up from the home folder, which must exist.
        std::filesystem::create_directories(process_home() / "home");
        zyr_test::init_gtk();
        adw_init();
        zyr_investigator::misc::init(process_home() / "data" / "zyrplayer");
        zyr_investigator::proc_dir::install_panic_hook();
        zyr_investigator::proc_dir::set_report_callback(&ReportHook::call);
        return true;
    }();
    (void)done;
}

// A failed run as a crashed program leaves it.
inline std::filesystem::path make_failed_run(const std::string& name) {
    const std::filesystem::path run = zyr_investigator::proc_dir::failed_path() / name;
    write_file(run / "zyr_player.log", "log of " + name + "\n");
    write_file(run / "2025-03-04T08:00:02Z.panic", "Thread 'main' panicked at 'boom': main.cpp:1:1\n");
    return run;
}

inline void clear_failed_runs() {
    for (const auto& e : std::filesystem::directory_iterator(zyr_investigator::proc_dir::failed_path()))
        std::filesystem::remove_all(e.path());
}

inline bool failed_runs_empty() { return std::filesystem::is_empty(zyr_investigator::proc_dir::failed_path()); }

using zyr_test::press_key;

inline void activate(AdwActionRow* row) { g_signal_emit_by_name(row, "activated"); }

inline std::string visible_page(GtkStack* stack) {
    const char* name = gtk_stack_get_visible_child_name(stack);
    return name ? name : "";
}

inline std::string description(GtkWidget* status_page) {
    const char* text = adw_status_page_get_description(ADW_STATUS_PAGE(status_page));
    return text ? text : "";
}

}  // namespace zyr_test
