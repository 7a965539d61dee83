/*
 * Checks the output of render. A leaf gives a single line. Children get branch glyphs, and the
 * last child is drawn with a corner while its subtree is indented by spaces rather than a bar. A
 * node text with several lines keeps its ancestors' bars on its continuation lines.
 */
#include "platform/text_tree/text_tree.h"

#include <gtest/gtest.h>

namespace {

using platform::text_tree::Node;
using platform::text_tree::render;

TEST(TextTree, LeafIsOneLine) { EXPECT_EQ(render(Node("URI: file:///a.ogg")), "URI: file:///a.ogg\n"); }

TEST(TextTree, BranchesAndIndentation) {
    Node root("URI: file:///a.mkv");
    root.add("is live: false");
    Node& stream = root.add("Stream #0");
    stream.add("type: container");
    Node& tags = stream.add("Tags:");
    tags.add("title: A");
    tags.add("datetime: Tue, 1 Jun 2021 14:00:00 +0200");
    root.add("Stream #1").add("type: video");

    EXPECT_EQ(render(root),
              "URI: file:///a.mkv\n"
              "├── is live: false\n"
              "├── Stream #0\n"
              "│   ├── type: container\n"
              "│   └── Tags:\n"
              "│       ├── title: A\n"
              "│       └── datetime: Tue, 1 Jun 2021 14:00:00 +0200\n"
              "└── Stream #1\n"
              "    └── type: video\n");
}

TEST(TextTree, MultiLineTextKeepsTheTreeLines) {
    Node root("root");
    // add returns the new child, so "child" hangs under the two-line node and not under the root.
    root.add("first\nsecond").add("child");
    root.add("last");
    EXPECT_EQ(render(root),
              "root\n"
              "├── first\n"
              "│   second\n"
              "│   └── child\n"
              "└── last\n");
}

}  // namespace
