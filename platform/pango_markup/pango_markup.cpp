/*
 * Converts a small subset of HTML, such as CommonMark output, into Pango markup for a GtkLabel.
 * from_html alternates between copying text and reading tags, passing both to a Converter that
 * builds the output string. The Converter keeps a stack of open lists so that it can number and
 * indent items. The finished markup is then checked with Pango's parser, with link tags taken out
 * first. Any failure is returned as an error with context added.
 */
#include "platform/pango_markup/pango_markup.h"

#include <pango/pango.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/log/log.h"

namespace platform::pango_markup {

namespace {

constexpr const char* kTarget = "platform::pango_markup";

struct Tag {
    // Lower-cased from the run of letters and digits after "<" or "</". For example, "</H2
    // class=x>" gives closing true and name "h2".
    std::string name;  // lower case, without "/"
    bool closing = false;
    // Only a double-quoted href is read; any other attribute is ignored.
    std::string href;  // of <a>, still escaped as in the HTML
};

// Reads the tag that starts at html[pos] == '<'; pos moves past its '>'.
Result<Tag> read_tag(std::string_view html, std::size_t& pos) {
    // A tag ends at the first '>', and a missing '>' is an error that stops the whole conversion.
    const std::size_t end = html.find('>', pos);
    if (end == std::string_view::npos) return Error("Unterminated tag at byte " + std::to_string(pos));
    std::string_view body = html.substr(pos + 1, end - pos - 1);
    pos = end + 1;
    Tag tag;
    if (!body.empty() && body.front() == '/') {
        tag.closing = true;
        body.remove_prefix(1);
    }
    std::size_t n = 0;
    while (n < body.size() && (std::isalnum(static_cast<unsigned char>(body[n])))) ++n;
    for (char c : body.substr(0, n)) tag.name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Comments, doctypes and processing instructions are all named "!", and from_html skips them.
    if (tag.name.empty() && !body.empty() && (body.front() == '!' || body.front() == '?')) tag.name = "!";
    const std::size_t href = body.find("href=\"");
    if (href != std::string_view::npos) {
        const std::size_t start = href + 6;
        const std::size_t stop = body.find('"', start);
        if (stop != std::string_view::npos) tag.href = std::string(body.substr(start, stop - start));
    }
    return tag;
}

class Converter {
public:
    // Unknown tags are dropped with a warning while their text is kept, so the call never fails.
    Status feed(const Tag& tag) {
        const std::string& n = tag.name;
        if (n == "p") {
            if (tag.closing) block_end();
        } else if (n == "br") {
            out_ += "\n";
        } else if (n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6') {
            if (tag.closing) {
                out_ += "</span>";
                block_end();
            } else {
                out_ +=
                    n[1] <= '2' ? "<span size=\"x-large\" weight=\"bold\">" : "<span size=\"large\" weight=\"bold\">";
            }
        } else if (n == "em" || n == "i") {
            out_ += tag.closing ? "</i>" : "<i>";
        } else if (n == "strong" || n == "b") {
            out_ += tag.closing ? "</b>" : "<b>";
        } else if (n == "code") {
            out_ += tag.closing ? "</tt>" : "<tt>";
        } else if (n == "a") {
            out_ += tag.closing ? "</a>" : "<a href=\"" + tag.href + "\">";
        } else if (n == "ul" || n == "ol") {
            if (tag.closing) {
                // Only closing the outermost list ends the block, so nested lists stay inside
                // their parent item.
                lists_.pop_back();
                if (lists_.empty()) block_end();
            } else {
                if (!out_.empty() && out_.back() != '\n') out_ += "\n";
                lists_.push_back(n == "ol" ? 1 : 0);
            }
        } else if (n == "li") {
            if (tag.closing) {
                if (!out_.empty() && out_.back() != '\n') out_ += "\n";
            } else {
                // Indents two spaces for each level below the top. For example, an item in a ul
                // inside an ol has lists_ {2, 0} and gets "  • ".
                out_ += std::string(lists_.empty() ? 0 : 2 * (lists_.size() - 1), ' ');
                if (!lists_.empty() && lists_.back() > 0)
                    out_ += std::to_string(lists_.back()++) + ". ";
                else
                    out_ += "• ";
            }
        } else if (n == "pre" || n == "blockquote") {
            if (tag.closing) block_end();
        } else if (n == "hr") {
            out_ += "\n";
        } else {
            ZLOG_WARN(kTarget, "Dropped unsupported tag: " + n);
        }
        ZLOG_TRACE(kTarget, std::string(tag.closing ? "End tag: " : "Start tag: ") + n);
        return {};
    }

    // Copies text verbatim, so HTML entities reach Pango unchanged.
    void text(std::string_view text) {
        // Inside paragraphs CommonMark's line ends are layout only.
        for (char c : text) {
            // Drops a newline at the start of the output or right after another newline, which
            // collapses runs of line ends.
            if (c == '\n' && (out_.empty() || out_.back() == '\n')) continue;
            out_ += c;
        }
    }

    std::string finish() {
        while (!out_.empty() && (out_.back() == '\n' || out_.back() == ' ')) out_.pop_back();
        return std::move(out_);
    }

private:
    // Leaves exactly one blank line after a block and none at the start of the output.
    void block_end() {
        while (!out_.empty() && out_.back() == '\n') out_.pop_back();
        if (!out_.empty()) out_ += "\n\n";
    }
    std::string out_;
    std::vector<int> lists_;  // 0 for bullets, else the next number
};

}  // namespace

Result<std::string> from_html(std::string_view html) {
    Converter converter;
    std::size_t pos = 0;
    while (pos < html.size()) {
        const std::size_t lt = html.find('<', pos);
        converter.text(html.substr(pos, lt == std::string_view::npos ? std::string_view::npos : lt - pos));
        if (lt == std::string_view::npos) break;
        pos = lt;
        auto tag = read_tag(html, pos);
        // Any tag read error ends the conversion, with context added.
        if (!tag) return std::move(tag).error().context("Cannot convert HTML to Pango markup");
        if (tag->name == "!") continue;
        if (auto status = converter.feed(*tag); !status)
            return std::move(status).error().context("Cannot convert HTML to Pango markup");
    }
    std::string markup = converter.finish();
    // Links are GtkLabel's addition to Pango markup; Pango's parser checks the rest.
    std::string check;
    for (std::size_t i = 0; i < markup.size();) {
        // Strips the link tags but keeps the link text, because the parser would reject <a>.
        if (markup.compare(i, 3, "<a ") == 0 || markup.compare(i, 4, "</a>") == 0) {
            i = markup.find('>', i) + 1;
            continue;
        }
        check += markup[i++];
    }
    GError* error = nullptr;
    // An accel marker of 0 means no accelerator handling; only the validity of the markup is
    // checked.
    if (!pango_parse_markup(check.c_str(), static_cast<int>(check.size()), 0, nullptr, nullptr, nullptr, &error)) {
        Error e(error ? error->message : "invalid markup");
        if (error) g_error_free(error);
        return std::move(e).context("Cannot convert HTML to Pango markup");
    }
    return markup;
}

}  // namespace platform::pango_markup
