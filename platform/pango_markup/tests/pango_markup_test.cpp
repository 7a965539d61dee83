/*
 * Checks from_html against pairs of HTML as CommonMark writes it and the Pango markup expected for
 * it, then checks that malformed HTML yields an error carrying one fixed message. Each case runs
 * independently through the same loop, so a new shape of input is added as one more table row.
 */
#include "platform/pango_markup/pango_markup.h"

#include <gtest/gtest.h>

namespace platform::pango_markup {
namespace {

struct Case {
    const char* html;
    const char* markup;
};

TEST(PangoMarkupTest, ConvertsTheHtmlThatCommonMarkWrites) {
    // The last two rows show that entities stay escaped as they came, and that an unknown span and
    // an HTML comment vanish while the span's text is kept.
    const Case cases[] = {
        {"<p>Hello</p>\n<p>World</p>\n", "Hello\n\nWorld"},
        {"<p>one<br />\ntwo</p>\n", "one\ntwo"},
        {"<h1>Title</h1>\n<p>x</p>\n", "<span size=\"x-large\" weight=\"bold\">Title</span>\n\nx"},
        {"<p><em>a</em> <strong>b</strong> <code>c</code></p>", "<i>a</i> <b>b</b> <tt>c</tt>"},
        {"<p><a href=\"https://example.com/?a=1&amp;b=2\">site</a></p>",
         "<a href=\"https://example.com/?a=1&amp;b=2\">site</a>"},
        {"<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n<p>after</p>", "• a\n• b\n\nafter"},
        {"<ol>\n<li>a</li>\n<li>b</li>\n</ol>\n", "1. a\n2. b"},
        {"<p>5 &lt; 6 &amp; &quot;q&quot;</p>", "5 &lt; 6 &amp; &quot;q&quot;"},
        {"<p>a <span class=\"x\">b</span></p><!-- c -->", "a b"},
    };
    for (const auto& c : cases) {
        auto result = from_html(c.html);
        // ASSERT rather than EXPECT: the next line dereferences the result, which is only valid
        // once ok() has held.
        ASSERT_TRUE(result.ok()) << c.html << ": " << result.error().joined();
        EXPECT_EQ(*result, c.markup) << c.html;
    }
}

TEST(PangoMarkupTest, BrokenHtmlIsAnError) {
    // Three ways to break it: a tag cut off at the end, a closing tag that does not match the open
    // one, and a bare ampersand outside an entity.
    for (const char* html : {"<p>cut <b", "<p><b>unbalanced</p>", "<p>a & b</p>"}) {
        auto result = from_html(html);
        ASSERT_FALSE(result.ok()) << html;
        EXPECT_EQ(result.error().message(), "Cannot convert HTML to Pango markup") << html;
    }
}

}  // namespace
}  // namespace platform::pango_markup
