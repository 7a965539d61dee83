/*
 * Builds the about window. The agreement, held here as Markdown, is turned into HTML by cmark and
 * then into Pango markup. build_about_window adds that markup as a custom legal section, or logs
 * an error and builds the window without it.
 */
#include "src/app/about.h"

#include <cmark.h>

#include <cstdlib>

#include "platform/log/log.h"
#include "platform/pango_markup/pango_markup.h"
#include "zyr_version.h"

namespace zyr_player::app {

namespace {

constexpr const char* kEula = R"(# End-User License Agreement

This agreement is between you and Velmora for the use of ZYR Player.
By installing or using the software you accept it.

## Use

You may install and use ZYR Player on any number of computers
to play media files and to cut clips of your own recordings.

## Third-party software

ZYR Player uses free software under its own licences.
They are listed under *Third party licenses* in the main menu.

## No warranty

The software is provided **as is**, without warranty of any kind.
Velmora is not liable for any damage arising from its use.
)";

}  // namespace

platform::Result<std::string> eula_markup() {
    // With hard breaks, each line break inside a paragraph becomes an HTML line break, so the
    // agreement keeps its line layout.
    char* html = cmark_markdown_to_html(kEula, std::char_traits<char>::length(kEula), CMARK_OPT_HARDBREAKS);
    if (!html) return platform::Error("Cannot render the agreement as HTML");
    std::string text(html);
    // The HTML buffer from cmark is freed once it has been copied into `text`.
    std::free(html);
    return platform::pango_markup::from_html(text);
}

platform::gobj::Ref<AdwAboutWindow> build_about_window(GtkWindow* main_window) {
    // Modal over the main window and hidden on close, so the same window can be presented again.
    auto about = platform::gobj::Ref<AdwAboutWindow>::ref(ADW_ABOUT_WINDOW(
        g_object_new(ADW_TYPE_ABOUT_WINDOW, "application-name", "ZYR Player", "application-icon", kApplicationId,
                     "transient-for", main_window, "hide-on-close", TRUE, "modal", TRUE, "copyright", "© 2026 Velmora",
                     "version", ZYR_VERSION, "website", "https://www.velmora.com", nullptr)));
    auto markup = eula_markup();
    if (markup) {
        adw_about_window_add_legal_section(about.get(), "EULA", nullptr, GTK_LICENSE_CUSTOM, markup->c_str());
    } else {
        // A failed conversion is logged, and the window is still returned without the legal
        // section.
        ZLOG_ERROR("zyr_player::app", "Cannot convert EULA to pango markup: " + markup.error().full());
    }
    return about;
}

}  // namespace zyr_player::app
