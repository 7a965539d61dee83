/*
 * Draws a Node tree as text. render writes the root's text with no prefix, then write_children
 * walks the children depth first, giving each one a branch glyph and passing down a prefix that
 * grows by a bar or by spaces at each level. write_text splits each node's text at its line feeds.
 */
#include "platform/text_tree/text_tree.h"

#include <string_view>

namespace platform::text_tree {

namespace {

// `first` goes before the first line of the text, `rest` before its other lines.
void write_text(std::string& out, std::string_view text, const std::string& first, const std::string& rest) {
    bool first_line = true;
    size_t start = 0;
    for (;;) {
        // Each pass writes one line; a text that ends in a line feed gives a last, empty line
        // after `rest`.
        const size_t end = text.find('\n', start);
        out += first_line ? first : rest;
        out.append(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        out += '\n';
        first_line = false;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
}

void write_children(std::string& out, const Node& node, const std::string& prefix) {
    for (size_t i = 0; i < node.children.size(); ++i) {
        const bool last = i + 1 == node.children.size();
        const Node& child = node.children[i];
        const std::string below = prefix + (last ? "    " : "│   ");
        write_text(out, child.text, prefix + (last ? "└── " : "├── "), below);
        write_children(out, child, below);
    }
}

}  // namespace

std::string render(const Node& root) {
    std::string out;
    write_text(out, root.text, "", "");
    write_children(out, root, "");
    return out;
}

}  // namespace platform::text_tree
