// HTML as CommonMark renders it, turned into Pango markup for a GtkLabel.
//
// Paragraphs become blank-line separated blocks, <br> a line end, headings
// bold and larger, emphasis <i>, strong <b>, code <tt>, links <a href>, list
// items "• " (or "1. " in ordered lists). Tags Pango has no use for are
// dropped with their text kept. The result is checked with Pango's own parser.
#pragma once

#include <string>
#include <string_view>

#include "platform/error/error.h"

namespace platform::pango_markup {

Result<std::string> from_html(std::string_view html);

}  // namespace platform::pango_markup
