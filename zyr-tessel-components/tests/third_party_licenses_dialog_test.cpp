// The licences dialog in a real window: the sorted package list, the licence
// pages of the package picked, the "not found" page, Escape.
#include "zyr-tessel-components/src/third_party_licenses_dialog/model.h"

#include <adwaita.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/captured_log.h"
#include "tests/support/gtk_init.h"
#include "tests/support/key_press.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"
#include "zyr-tessel-components/src/init.h"

namespace zyr_tessel_components::third_party_licenses_dialog {
namespace {

using lorvic::third_party_licenses::ThirdPartyLibrary;
using platform::component::Builder;
using platform::component::Controller;
using zyr_test::run_for;
using zyr_test::run_until;
using zyr_test::TempDir;
using zyr_test::write_file;

// Builds one library object whose top-level "license" is always MIT. Each entry of `licenses`
// becomes a page whose text is, for example, "MIT text of a". Rows therefore show "(MIT)" even for
// a library with no pages.
std::string library_json(const std::string& name, const std::string& version,
                         const std::vector<std::string>& licenses) {
    std::string text = R"({"package_name": ")" + name + R"(", "package_version": ")" + version +
                       R"(", "license": "MIT", "licenses": [)";
    for (size_t i = 0; i < licenses.size(); ++i)
        text += (i ? "," : "") + std::string(R"({"license": ")") + licenses[i] + R"(", "text": ")" + licenses[i] +
                " text of " + name + R"("})";
    return text + "]}";
}

// Wraps library objects into one licence data file, comma-separated in the order given.
std::string file_json(const std::vector<std::string>& libraries) {
    std::string text = R"({"root_name": "test", "third_party_libraries": [)";
    for (size_t i = 0; i < libraries.size(); ++i) text += (i ? "," : "") + libraries[i];
    return text + "]}";
}

class LicensesDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        zyr_test::init_gtk();
        ASSERT_TRUE(zyr_tessel_components::init().ok());
    }
    // Each test sets the variable through open(), so it is cleared afterwards to keep it from
    // leaking into later tests.
    void TearDown() override { unsetenv("ZYR_THIRD_PARTY_LICENSES_PATH"); }

    // The dialog reads the directory in its constructor, so the variable must be set before
    // launch.
    Controller<ThirdPartyLicensesComponentModel> open(const std::filesystem::path& dir) {
        setenv("ZYR_THIRD_PARTY_LICENSES_PATH", dir.c_str(), 1);
        auto dialog = Builder<ThirdPartyLicensesComponentModel>().launch({}).detach();
        gtk_window_present(GTK_WINDOW(dialog.widget()));
        return dialog;
    }

    static std::vector<std::string> row_texts(const ThirdPartyLicensesComponentModel& model) {
        std::vector<std::string> texts;
        for (size_t i = 0; i < model.packages().size(); ++i) texts.push_back(model.packages()[i].text());
        return texts;
    }
    static std::vector<bool> marks(const ThirdPartyLicensesComponentModel& model) {
        std::vector<bool> marked;
        for (size_t i = 0; i < model.packages().size(); ++i) marked.push_back(model.packages()[i].marked());
        return marked;
    }
    // The titles of the stack switcher's buttons, in order.
    static std::vector<std::string> switcher_titles(const ThirdPartyLicensesComponentModel& model) {
        std::vector<std::string> titles;
        // A stack switcher holds one toggle button per stack page. The label text of each button
        // is that page's title.
        for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(model.switcher())); c;
             c = gtk_widget_get_next_sibling(c)) {
            if (GTK_IS_TOGGLE_BUTTON(c)) {
                GtkWidget* label = gtk_button_get_child(GTK_BUTTON(c));
                if (GTK_IS_LABEL(label)) titles.push_back(gtk_label_get_text(GTK_LABEL(label)));
            }
        }
        return titles;
    }
};

TEST_F(LicensesDialogTest, PackagesSortedByNameFirstShownAndMarked) {
    TempDir dir;
    // The rows come from two files: b, same 1 and a in one file, and a2 and same 2 in the other.
    // Sorted by name they become a, a2, b, same, same.
    write_file(dir / "one.json", file_json({library_json("b", "1", {"MIT"}), library_json("same", "1", {"MIT"}),
                                            library_json("a", "1", {"Apache-2.0", "GPL-2"})}));
    write_file(dir / "two.json", file_json({library_json("a2", "1", {}), library_json("same", "2", {"MIT"})}));
    auto dialog = open(dir.path());
    const auto& model = dialog.model();
    // The start-up Activate{0} arrives as an input, so the test waits until it has become a Switch
    // and row 0 is marked.
    ASSERT_TRUE(run_until([&] { return model.shown().has_value() && marks(model)[0]; }));

    auto texts = row_texts(model);
    // Directory order decides which file comes first; the sort keeps "same 1" before "same 2" only
    // when one.json is listed first, so compare the names alone for that pair.
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 3),
              (std::vector<std::string>{"a 1 (MIT)", "a2 1 (MIT)", "b 1 (MIT)"}));
    EXPECT_EQ(texts[3].substr(0, 5), "same ");
    EXPECT_EQ(texts[4].substr(0, 5), "same ");
    EXPECT_EQ(marks(model), (std::vector<bool>{true, false, false, false, false}));
    // The pages of "a" keep their file order: Apache-2.0, then GPL-2.
    EXPECT_EQ(switcher_titles(model), (std::vector<std::string>{"Apache-2.0", "GPL-2"}));
    EXPECT_TRUE(gtk_widget_get_visible(model.list_view()));
    EXPECT_FALSE(gtk_widget_get_visible(model.status_page()));
    EXPECT_STREQ(gtk_window_get_title(model.window()), "Third party licenses");
    EXPECT_TRUE(gtk_window_get_modal(model.window()));

    // A user's pick marks that row only and shows its pages; a package without texts shows none.
    gtk_list_box_select_row(model.list_box(), gtk_list_box_get_row_at_index(model.list_box(), 1));
    ASSERT_TRUE(run_until([&] { return marks(model) == std::vector<bool>{false, true, false, false, false}; }));
    // a2 was written with an empty licence list, so the switcher gets no buttons even though its
    // row reads "(MIT)".
    EXPECT_TRUE(switcher_titles(model).empty());
    gtk_list_box_select_row(model.list_box(), gtk_list_box_get_row_at_index(model.list_box(), 2));
    ASSERT_TRUE(run_until([&] { return marks(model) == std::vector<bool>{false, false, true, false, false}; }));
    EXPECT_EQ(switcher_titles(model), std::vector<std::string>{"MIT"});
    // The marked row's label carries the "accent" class, and an unmarked row's label does not.
    EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(model.packages()[2].label()), "accent"));
    EXPECT_FALSE(gtk_widget_has_css_class(GTK_WIDGET(model.packages()[0].label()), "accent"));
}

TEST_F(LicensesDialogTest, NameWithAmpersandIsShownInBold) {
    TempDir dir;
    write_file(dir / "libs.json", file_json({library_json("Tom & Jerry", "1", {"MIT"})}));
    auto dialog = open(dir.path());
    const auto& row = dialog.model().packages()[0];
    // The name is escaped for Pango markup, so & becomes &amp;, inside bold tags. The plain text
    // and the tooltip keep the raw ampersand.
    EXPECT_STREQ(gtk_label_get_label(row.label()), "<b>Tom &amp; Jerry 1 (MIT)</b>");
    EXPECT_STREQ(gtk_label_get_text(row.label()), "Tom & Jerry 1 (MIT)");
    EXPECT_STREQ(gtk_widget_get_tooltip_text(GTK_WIDGET(row.label())), "Tom & Jerry 1 (MIT)");
}

TEST_F(LicensesDialogTest, NothingLoadableShowsTheNotFoundPage) {
    auto& log = zyr_test::CapturedLog::install();
    struct Case {
        const char* name;
        void (*arrange)(const TempDir&);
        bool warns_about_file;
    };
    // An empty directory loads without error but gives zero libraries. A missing directory fails
    // the load. A broken file fails the whole load even though good.json is valid. All three end
    // on the same page.
    const Case cases[] = {
        {"empty", [](const TempDir&) {}, false},
        {"missing", [](const TempDir& d) { std::filesystem::remove(d.path()); }, false},
        {"broken",
         [](const TempDir& d) {
             write_file(d / "good.json", file_json({library_json("a", "1", {"MIT"})}));
             write_file(d / "broken.json", "{\"root_name\": \"r\",\n \"third_party_libraries\": [{}]}");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.arrange(dir);
        // Drops messages logged before this dialog opens, so only its warnings are counted.
        log.take();
        auto dialog = open(dir.path());
        // Lets the main loop handle the queued start-up input before the widgets are checked.
        run_for(0.05);
        const auto& model = dialog.model();
        EXPECT_TRUE(model.not_found());
        EXPECT_EQ(model.packages().size(), 0u);
        EXPECT_FALSE(gtk_widget_get_visible(model.list_view()));
        EXPECT_TRUE(gtk_widget_get_visible(model.status_page()));
        // Only the broken case checks its warning. The other cases fail or load empty for reasons
        // other than a bad file.
        const auto warnings = log.take_messages(platform::log::Level::Warn);
        if (c.warns_about_file) {
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NE(warnings[0].find("Cannot parse third party licenses from file " + (dir / "broken.json").string()),
                      std::string::npos)
                << warnings[0];
            EXPECT_NE(warnings[0].find("missing field `package_name` at line 2"), std::string::npos) << warnings[0];
        }
    }
}

TEST_F(LicensesDialogTest, EscapeHidesAndPresentingAgainShowsTheSamePackage) {
    TempDir dir;
    write_file(dir / "libs.json", file_json({library_json("a", "1", {"MIT"}), library_json("b", "1", {"BSD"})}));
    auto dialog = open(dir.path());
    const auto& model = dialog.model();
    gtk_list_box_select_row(model.list_box(), gtk_list_box_get_row_at_index(model.list_box(), 1));
    ASSERT_TRUE(run_until([&] { return marks(model) == std::vector<bool>{false, true}; }));

    // The key handler returns TRUE for Escape, which press_key reports as handled.
    const bool handled = zyr_test::press_key(model.window(), GDK_KEY_Escape);
    EXPECT_TRUE(handled);
    ASSERT_TRUE(run_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(model.window())); }));

    // The window was hidden, not destroyed, so presenting it again shows the same model.
    gtk_window_present(model.window());
    run_for(0.05);
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(model.window())));
    // Row 1 stays marked, and only its BSD page is in the switcher, without any new Switch.
    EXPECT_EQ(marks(model), (std::vector<bool>{false, true}));
    EXPECT_EQ(switcher_titles(model), std::vector<std::string>{"BSD"});
}

}  // namespace
}  // namespace zyr_tessel_components::third_party_licenses_dialog
