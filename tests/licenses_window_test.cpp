// The software licences dialog in the real main window: opened from the main
// menu's entry, the libraries sorted by name with the licence pages of the one
// picked, the "not found" page, and why it shows in the log.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/app_harness.h"
#include "tests/support/captured_log.h"
#include "tests/support/temp_dir.h"

namespace zyr_player::app {
namespace {

using testing::AppHarness;
using testing::run_until;
using zyr_test::TempDir;
using zyr_test::write_file;

// Builds one library entry with version "1.0", licence "MIT", and one licence object per name,
// each with the text "text of <library>"; for "zlib" with {"Zlib"} the list becomes [{"license":
// "Zlib", "text": "text of zlib"}]. A comma goes before every object but the first, so an empty
// list gives "[]". Names go in unescaped and must not contain quotes.
std::string library_json(const std::string& name, const std::vector<std::string>& licenses) {
    std::string text =
        R"({"package_name": ")" + name + R"(", "package_version": "1.0", "license": "MIT", "licenses": [)";
    for (size_t i = 0; i < licenses.size(); ++i)
        text +=
            (i ? "," : "") + std::string(R"({"license": ")") + licenses[i] + R"(", "text": "text of )" + name + R"("})";
    return text + "]}";
}

// Wraps already-built library entries into one licence file with root name "test", using the same
// comma rule.
std::string file_json(const std::vector<std::string>& libraries) {
    std::string text = R"({"root_name": "test", "third_party_libraries": [)";
    for (size_t i = 0; i < libraries.size(); ++i) text += (i ? "," : "") + libraries[i];
    return text + "]}";
}

// Whether the menu or one of its sections and submenus has an item for `action`.
bool menu_has_action(GMenuModel* menu, const std::string& action) {
    // Each item's action attribute is compared first, then its section and submenu links are
    // searched recursively; every string and link the model returns is released before the next
    // step.
    for (int i = 0; i < g_menu_model_get_n_items(menu); ++i) {
        gchar* name = nullptr;
        if (g_menu_model_get_item_attribute(menu, i, G_MENU_ATTRIBUTE_ACTION, "s", &name)) {
            const bool found = action == name;
            g_free(name);
            if (found) return true;
        }
        for (const char* link : {G_MENU_LINK_SECTION, G_MENU_LINK_SUBMENU}) {
            GMenuModel* child = g_menu_model_get_item_link(menu, i, link);
            if (!child) continue;
            const bool found = menu_has_action(child, action);
            g_object_unref(child);
            if (found) return true;
        }
    }
    return false;
}

// Row texts in model order; each reads "<name> <version> (<licence>)", as in "GTK 1.0 (MIT)".
std::vector<std::string> row_names(const AppHarness& app) {
    std::vector<std::string> names;
    const auto& packages = app.model().licenses().packages();
    for (size_t i = 0; i < packages.size(); ++i) names.push_back(packages[i].text());
    return names;
}

// Marked flags in the same row order as `row_names`.
std::vector<bool> marks(const AppHarness& app) {
    std::vector<bool> marked;
    const auto& packages = app.model().licenses().packages();
    for (size_t i = 0; i < packages.size(); ++i) marked.push_back(packages[i].marked());
    return marked;
}

// Only switcher children that are buttons with a label as their child give a title; every other
// child is skipped.
std::vector<std::string> page_titles(const AppHarness& app) {
    std::vector<std::string> titles;
    for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(app.model().licenses().switcher())); c;
         c = gtk_widget_get_next_sibling(c)) {
        GtkWidget* label = GTK_IS_BUTTON(c) ? gtk_button_get_child(GTK_BUTTON(c)) : nullptr;
        if (label && GTK_IS_LABEL(label)) titles.push_back(gtk_label_get_text(GTK_LABEL(label)));
    }
    return titles;
}

// Opens the dialog the way the main menu's entry does.
void open_from_menu(AppHarness& app) {
    // Checking the menu first means the test fails if the menu entry is dropped, even while the
    // action itself still works.
    ASSERT_TRUE(menu_has_action(G_MENU_MODEL(app.model().main_menu()), "win.third-party-licenses"));
    app.activate("win.third-party-licenses");
    // Activation returns before the window is shown, so the check waits until the window is
    // mapped.
    ASSERT_TRUE(run_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(app.model().licenses().window())); }));
}

class LicensesWindowTest : public ::testing::Test {
protected:
    // The dialog reads the data when the window is built.
    void use_dir(const std::optional<std::filesystem::path>& dir) {
        // The third argument 1 overwrites any value already set; nullopt removes the variable, so
        // the build's own data is used.
        if (dir)
            setenv("ZYR_THIRD_PARTY_LICENSES_PATH", dir->c_str(), 1);
        else
            unsetenv("ZYR_THIRD_PARTY_LICENSES_PATH");
    }
    // Clears the variable so the next test does not inherit this one's directory.
    void TearDown() override { unsetenv("ZYR_THIRD_PARTY_LICENSES_PATH"); }
};

TEST_F(LicensesWindowTest, SortedLibrariesAndTheLicencePagesOfThePickedOne) {
    TempDir dir;
    // Libraries come from two files, and b.json lists its libraries out of name order, so the
    // check below needs a sort across all files.
    write_file(dir / "b.json", file_json({library_json("zlib", {"Zlib"}), library_json("GTK", {"LGPL-2.1"})}));
    write_file(dir / "a.json", file_json({library_json("cairo", {"LGPL-2.1", "MPL-1.1"})}));
    use_dir(dir.path());
    AppHarness app;
    open_from_menu(app);

    // Byte order puts upper case first, so "GTK" comes before "cairo".
    EXPECT_EQ(row_names(app), (std::vector<std::string>{"GTK 1.0 (MIT)", "cairo 1.0 (MIT)", "zlib 1.0 (MIT)"}));
    // The first row is marked once the dialog opens; the wait is there because the mark may come
    // after mapping.
    ASSERT_TRUE(run_until([&] { return marks(app) == std::vector<bool>{true, false, false}; }));
    EXPECT_EQ(page_titles(app), std::vector<std::string>{"LGPL-2.1"});

    struct Pick {
        int row;
        std::vector<bool> marked;
        std::vector<std::string> pages;
    };
    // Rows 1 and 2 are visited, then row 0 again, so going back to a row shown earlier is checked
    // too; each pick leaves exactly one row marked.
    for (const Pick& pick : {Pick{1, {false, true, false}, {"LGPL-2.1", "MPL-1.1"}},
                             Pick{2, {false, false, true}, {"Zlib"}}, Pick{0, {true, false, false}, {"LGPL-2.1"}}}) {
        SCOPED_TRACE("row " + std::to_string(pick.row));
        GtkListBox* list = app.model().licenses().list_box();
        // Selects the row the way a click on it would, through the list box.
        gtk_list_box_select_row(list, gtk_list_box_get_row_at_index(list, pick.row));
        ASSERT_TRUE(run_until([&] { return marks(app) == pick.marked; }));
        EXPECT_EQ(page_titles(app), pick.pages);
    }
}

TEST_F(LicensesWindowTest, TheBuildsOwnLicenceDataWithoutTheVariable) {
    use_dir(std::nullopt);
    AppHarness app;
    open_from_menu(app);
    const std::vector<std::string> names = row_names(app);
    // Asserted first, so the name checks below are not made against the not-found page.
    ASSERT_FALSE(app.model().licenses().not_found());
    for (const char* library : {"GLib", "GStreamer", "GStreamer Editing Services", "GTK", "libadwaita", "libzip"}) {
        bool found = false;
        // The trailing space makes this a whole-name prefix: "GStreamer " does not match the row
        // "GStreamer Editing Services 1.0 (MIT)".
        for (const std::string& name : names) found = found || name.rfind(std::string(library) + " ", 0) == 0;
        EXPECT_TRUE(found) << library;
    }
    // Neighbouring names must never fall in byte order.
    for (size_t i = 1; i < names.size(); ++i) EXPECT_LE(names[i - 1], names[i]);
    EXPECT_FALSE(page_titles(app).empty());
}

// The not-found state counts only when all three agree: the flag is set, the status page shows,
// and the list is hidden.
void expect_not_found_page(const AppHarness& app) {
    EXPECT_TRUE(app.model().licenses().not_found());
    EXPECT_TRUE(gtk_widget_get_visible(app.model().licenses().status_page()));
    EXPECT_FALSE(gtk_widget_get_visible(app.model().licenses().list_view()));
}

// Start of a warning record from the licences dialog's module, matched against the captured log
// lines.
const char* const kWarned = "WARN [zyr_tessel_components::third_party_licenses_dialog]";

TEST_F(LicensesWindowTest, EmptyDirectoryShowsTheNotFoundPage) {
    TempDir dir;
    use_dir(dir.path());
    AppHarness app;
    open_from_menu(app);
    expect_not_found_page(app);
}

// One broken file hides every licence: the log says which file and where.
TEST_F(LicensesWindowTest, BrokenFileIsLoggedWithItsPlaceBeforeTheNotFoundPage) {
    // The capture is installed before the app is built, since the data is read while the window is
    // built.
    auto& log = zyr_test::CapturedLog::install();
    TempDir dir;
    write_file(dir / "good.json", file_json({library_json("GTK", {"LGPL-2.1"})}));
    write_file(dir / "broken.json", "{\"root_name\": \"x\",\n  \"third_party_libraries\": [}");
    use_dir(dir.path());
    AppHarness app;
    open_from_menu(app);
    expect_not_found_page(app);
    const auto warned = log.matching(kWarned);
    // Exactly one warning; on failure every licence-related line is printed.
    ASSERT_EQ(warned.size(), 1u) << ::testing::PrintToString(log.matching("licenses"));
    EXPECT_NE(warned[0].find("broken.json"), std::string::npos) << warned[0];
    EXPECT_NE(warned[0].find("line 2"), std::string::npos) << warned[0];
}

}  // namespace
}  // namespace zyr_player::app
