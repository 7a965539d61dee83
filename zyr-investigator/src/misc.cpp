/*
 * Keeps the base directory that is set once at start and builds the support mail anchors shown by
 * the report dialogs. init stores the directory in a once-cell and only then loads localisation; a
 * second init, or a base_dir call before any init, stops the process. The two public link builders
 * differ only in the mail subject they pass to support_mail_link.
 */
#include "zyr-investigator/src/misc.h"

#include "platform/display/display.h"
#include "platform/fatal/fatal.h"
#include "platform/once/once_cell.h"
#include "zyr-investigator/src/localization.h"

namespace zyr_investigator::misc {

namespace {

platform::OnceCell<std::filesystem::path> g_base_dir;

constexpr const char* kSupportMail = "support@velmora.com";

// Percent-encodes everything but ASCII letters, digits and "-._~".
std::string percent_encoded(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High nibble, then low nibble: a space (0x20) becomes "%20", a line end (0x0A)
            // becomes "%0A", and each byte of a multi-byte UTF-8 character is encoded on its own.
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

std::string support_mail_link(const std::string& subject, std::string_view app_name) {
    const std::string body =
        "Hello Velmora Support,\n\n\nI would like get assistance for " + std::string(app_name) + ".\n\nThanks!";
    // The anchor is markup, so the separator is written as "&amp;"; the percent-encoded subject
    // and body hold no quote that could end the href.
    return std::string("<a href=\"mailto:") + kSupportMail + "?subject=" + percent_encoded(subject) +
           "&amp;body=" + percent_encoded(body) + "\">" + kSupportMail + "</a>";
}

}  // namespace

void init(std::filesystem::path base_dir) {
    // The quoted path is made before base_dir is moved into the cell, so the fatal message can
    // still show it.
    const std::string shown = platform::display::quoted(base_dir.string());
    if (!g_base_dir.set(std::move(base_dir))) platform::fatal("Already initialized: " + shown);
    localization::init();
}

const std::filesystem::path& base_dir() {
    const std::filesystem::path* dir = g_base_dir.get();
    if (!dir) platform::fatal("Need to be initialized");
    return *dir;
}

std::string report_support_mail_link(std::string_view app_name) {
    return support_mail_link("Report file for " + std::string(app_name), app_name);
}

std::string problem_report_support_mail_link(std::string_view app_name) {
    return support_mail_link("Problem report file for " + std::string(app_name), app_name);
}

}  // namespace zyr_investigator::misc
