// Trees of text lines drawn with branch glyphs, for readable multi-line logs:
//
//   URI: file:///a.mkv
//   ├── is live: false
//   └── Stream #0
//       └── type: container
#pragma once

#include <string>
#include <vector>

namespace platform::text_tree {

struct Node {
    std::string text;
    std::vector<Node> children;

    Node() = default;
    explicit Node(std::string text) : text(std::move(text)) {}

    // Appends a child and returns it, so that subtrees can be filled in place.
    Node& add(std::string child_text) {
        children.emplace_back(std::move(child_text));
        return children.back();
    }
    void add(Node child) { children.push_back(std::move(child)); }
};

// One line per node, each ending in a line feed. A node text with line feeds
// continues on further lines at its own indentation.
std::string render(const Node& root);

}  // namespace platform::text_tree
