/*
 * Parses Fluent source into a Resource of message and term entries. parse first checks that the
 * text is valid UTF-8, then runs a recursive-descent Parser whose only state is a byte position.
 * resource reads entries line by line, and each entry reads an id, "=", an optional pattern and
 * its attributes. Placeables descend into inline expressions, select variants and call arguments,
 * and patterns are gathered as Pieces that are dedented at the end. Any error is thrown as a
 * SyntaxError at the current position, which parse turns into an Error reading "line N, column M:
 * ...".
 */
#include "platform/fluent/syntax.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace platform::fluent::syntax {

namespace {

// Thrown inside the parser only; parse() turns it into an Error value.
struct SyntaxError {
    // A byte offset into the source; parse clamps it to the source size.
    std::size_t position;
    std::string what;
};

// Identifiers start with an ASCII letter. Later characters may also be digits, "_" or "-".
bool is_identifier_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) { return is_identifier_start(c) || is_digit(c) || c == '_' || c == '-'; }
// Checked only for a name followed by "(", so number(...) fails while NUMBER(...) parses.
bool is_function_name(const std::string& id) {
    return std::all_of(id.begin(), id.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_' || c == '-'; });
}

// U+00E9 becomes 0xC3 0xA9: 0xE9 >> 6 is 3, giving 0xC3, and 0xE9 & 0x3F is 0x29, giving 0xA9.
void append_utf8(std::string& out, unsigned long cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;  // not a scalar value
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A piece of a pattern before dedentation: the start of an indented line or
// inline content.
struct Piece {
    bool indent = false;
    // The line breaks between the previous content and this line: 1 for the very next line, 2 when
    // one blank line lies between.
    std::size_t newlines = 0;
    // Spaces at the start of the line, counted before dedentation.
    std::size_t indent_length = 0;
    std::string text;
    std::unique_ptr<Expression> placeable;
};

class Parser {
public:
    explicit Parser(std::string_view source) : src_(source) {}

    // Each entry must start at column 0 and end its line. A leading UTF-8 byte order mark is
    // skipped.
    Resource resource() {
        if (src_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
        Resource res;
        while (true) {
            skip_blank_lines();
            if (eof()) break;
            const char c = cur();
            // Indented content where an entry should start is an error. The spaces are skipped
            // first so the column points at the content.
            if (c == ' ') {
                skip_blank_inline();
                fail("expected an entry at the start of the line");
            }
            if (c == '#') {
                comment();
            } else if (c == '-') {
                res.entries.push_back(term());
            } else if (is_identifier_start(c)) {
                res.entries.push_back(message());
            } else {
                fail("expected a message, a term or a comment");
            }
            // Patterns and comments stop at a line end, so anything else left here is stray text.
            if (!eof()) {
                if (!at_line_end(pos_)) fail("expected the end of the line");
                pos_ += line_end_length(pos_);
            }
        }
        return res;
    }

    std::size_t position() const { return pos_; }

private:
    std::string_view src_;
    std::size_t pos_ = 0;

    // Reading past the end gives '\0', so lookahead needs no bounds checks.
    char at(std::size_t p) const { return p < src_.size() ? src_[p] : '\0'; }
    char cur() const { return at(pos_); }
    bool eof() const { return pos_ >= src_.size(); }
    [[noreturn]] void fail(std::string what) const { throw SyntaxError{pos_, std::move(what)}; }

    void expect(char c) {
        if (eof() || cur() != c) fail(std::string("expected \"") + c + "\"");
        ++pos_;
    }
    // A line ends with "\n" or "\r\n". A lone "\r" counts as text.
    bool at_line_end(std::size_t p) const { return at(p) == '\n' || (at(p) == '\r' && at(p + 1) == '\n'); }
    std::size_t line_end_length(std::size_t p) const { return at(p) == '\r' ? 2 : 1; }
    std::size_t skip_blank_inline() {
        const std::size_t start = pos_;
        while (!eof() && cur() == ' ') ++pos_;
        return pos_ - start;
    }
    std::size_t blank_end(std::size_t p) const {
        while (p < src_.size() && (at(p) == ' ' || at_line_end(p))) p += at(p) == ' ' ? 1 : line_end_length(p);
        return p;
    }
    void skip_blank() { pos_ = blank_end(pos_); }

    // From the end of a line, past every following line that holds only spaces;
    // returns the start of the next line with content (or the end of the text).
    std::size_t peek_blank_block(std::size_t p, std::size_t& lines) const {
        lines = 0;
        while (true) {
            std::size_t r = p;
            while (at(r) == ' ' && r < src_.size()) ++r;
            if (!at_line_end(r)) return p;
            p = r + line_end_length(r);
            ++lines;
        }
    }
    // Past blank lines; spaces at the very end of the text count as blank too.
    void skip_blank_lines() {
        std::size_t lines = 0;
        pos_ = peek_blank_block(pos_, lines);
        std::size_t r = pos_;
        while (r < src_.size() && at(r) == ' ') ++r;
        if (r >= src_.size()) pos_ = r;
    }

    // Whether the line starting at `p` continues the pattern above it.
    bool is_value_continuation(std::size_t p) const {
        std::size_t r = p;
        while (at(r) == ' ' && r < src_.size()) ++r;
        if (r >= src_.size()) return false;
        if (at(r) == '{') return true;
        if (r == p) return false;
        const char c = at(r);
        return c != '}' && c != '.' && c != '[' && c != '*';
    }

    std::string identifier() {
        if (!is_identifier_start(cur())) fail("expected an identifier");
        const std::size_t start = pos_;
        while (!eof() && is_identifier_char(cur())) ++pos_;
        return std::string(src_.substr(start, pos_ - start));
    }

    // Takes up to three "#" signs, then needs a space or the line end. The text is skipped and no
    // comment is kept in the Resource.
    void comment() {
        std::size_t level = 0;
        while (cur() == '#' && level < 3) {
            ++pos_;
            ++level;
        }
        if (!eof() && cur() != ' ' && !at_line_end(pos_)) fail("expected a space after the comment sign");
        while (!eof() && !at_line_end(pos_)) ++pos_;
    }

    Entry message() {
        Entry entry;
        entry.id = identifier();
        skip_blank_inline();
        expect('=');
        entry.value = maybe_pattern();
        entry.attributes = attributes();
        // A message may have only attributes, but it must have a value or at least one attribute.
        if (!entry.value && entry.attributes.empty()) fail("expected a value or an attribute for \"" + entry.id + "\"");
        return entry;
    }

    Entry term() {
        expect('-');
        Entry entry;
        entry.term = true;
        entry.id = identifier();
        skip_blank_inline();
        expect('=');
        entry.value = maybe_pattern();
        // Unlike a message, a term must have a value even when it has attributes.
        if (!entry.value) fail("expected a value for the term \"-" + entry.id + "\"");
        entry.attributes = attributes();
        return entry;
    }

    std::vector<Attribute> attributes() {
        std::vector<Attribute> result;
        while (true) {
            const std::size_t q = blank_end(pos_);
            // A "." counts as an attribute only after blank space or a line break. pos_ sits at a
            // line end or the end of the text here, because patterns stop there.
            if (q == pos_ || at(q) != '.' || q >= src_.size()) break;
            pos_ = q + 1;
            Attribute attribute;
            attribute.id = identifier();
            skip_blank_inline();
            expect('=');
            auto value = maybe_pattern();
            if (!value) fail("expected a value for the attribute \"" + attribute.id + "\"");
            attribute.value = std::move(*value);
            result.push_back(std::move(attribute));
        }
        return result;
    }

    // "a = Hello" gives an inline pattern, and "a =" followed by "    Hello" on a later line gives
    // a block pattern. Nothing at all, or a next line at column 0 that does not start with "{",
    // gives no value and leaves pos_ at the line end for the caller.
    std::optional<Pattern> maybe_pattern() {
        std::size_t q = pos_;
        while (at(q) == ' ' && q < src_.size()) ++q;
        if (q < src_.size() && !at_line_end(q)) {
            pos_ = q;
            return pattern(false);
        }
        pos_ = q;
        if (eof()) return std::nullopt;
        std::size_t lines = 0;
        const std::size_t r = peek_blank_block(q, lines);
        if (lines > 0 && is_value_continuation(r)) {
            pos_ = r;
            return pattern(true);
        }
        return std::nullopt;
    }

    Pattern pattern(bool block) {
        std::vector<Piece> pieces;
        // common starts at the maximum, so an inline first line does not limit dedentation. Only
        // continuation lines and the first line of a block count. For "a = one" then "    two",
        // common is 4 and the text becomes "one\ntwo".
        std::size_t common = std::numeric_limits<std::size_t>::max();
        if (block) {
            Piece first;
            first.indent = true;
            first.indent_length = skip_blank_inline();
            common = first.indent_length;
            pieces.push_back(std::move(first));
        }
        while (!eof()) {
            const char c = cur();
            if (c == '{') {
                Piece piece;
                piece.placeable = std::make_unique<Expression>(placeable());
                pieces.push_back(std::move(piece));
                continue;
            }
            // A "}" outside a placeable is an error. A select's closing brace is reached only at
            // the start of a line, where is_value_continuation ends the variant's pattern.
            if (c == '}') fail("unbalanced closing brace");
            if (at_line_end(pos_)) {
                std::size_t lines = 0;
                const std::size_t r = peek_blank_block(pos_, lines);
                if (!is_value_continuation(r)) break;
                pos_ = r;
                Piece piece;
                piece.indent = true;
                piece.newlines = lines;
                piece.indent_length = skip_blank_inline();
                common = std::min(common, piece.indent_length);
                pieces.push_back(std::move(piece));
                continue;
            }
            const std::size_t start = pos_;
            while (!eof() && cur() != '{' && cur() != '}' && !at_line_end(pos_)) ++pos_;
            Piece piece;
            piece.text = std::string(src_.substr(start, pos_ - start));
            pieces.push_back(std::move(piece));
        }
        return dedent(std::move(pieces), common);
    }

    // Removes the indentation common to every continuation line, joins the text
    // pieces and drops trailing blank space.
    static Pattern dedent(std::vector<Piece> pieces, std::size_t common) {
        Pattern result;
        for (auto& piece : pieces) {
            if (piece.placeable) {
                result.push_back(PatternElement{{}, std::move(piece.placeable)});
                continue;
            }
            // An indent piece becomes its line breaks plus only the spaces beyond common. Indents
            // 4 and 6 with common 4 give "" and "\n  ".
            std::string text = piece.indent
                                   ? std::string(piece.newlines, '\n') + std::string(piece.indent_length - common, ' ')
                                   : std::move(piece.text);
            if (text.empty()) continue;
            // Adjacent text pieces merge into one element, so no two text elements are ever
            // neighbours.
            if (!result.empty() && !result.back().placeable) {
                result.back().text += text;
            } else {
                result.push_back(PatternElement{std::move(text), nullptr});
            }
        }
        // Only a trailing text element is trimmed. A pattern that ends in a placeable keeps
        // everything.
        if (!result.empty() && !result.back().placeable) {
            auto& text = result.back().text;
            const auto end = text.find_last_not_of(" \n");
            text.erase(end == std::string::npos ? 0 : end + 1);
            if (text.empty()) result.pop_back();
        }
        return result;
    }

    Expression placeable() {
        expect('{');
        // Blank space, line breaks included, is allowed inside the braces around the expression.
        skip_blank();
        Expression expression = inline_expression();
        skip_blank();
        if (cur() == '-' && at(pos_ + 1) == '>') {
            // Only string, number, variable, function, nested placeable and term attribute
            // expressions may act as selectors.
            if (expression.kind == Expression::Kind::Message) fail("a message reference cannot be a selector");
            if (expression.kind == Expression::Kind::Term && !expression.attribute)
                fail("a term reference cannot be a selector");
            pos_ += 2;
            skip_blank_inline();
            // Variants must start on the lines after "->".
            if (!at_line_end(pos_)) fail("expected a new line after \"->\"");
            Expression select;
            select.kind = Expression::Kind::Select;
            select.positional.push_back(std::move(expression));
            variants(select);
            skip_blank();
            expression = std::move(select);
        }
        expect('}');
        return expression;
    }

    void variants(Expression& select) {
        std::optional<std::size_t> default_index;
        while (true) {
            // Each variant may start on any later line. "*" marks the default and must be followed
            // directly by "[".
            const std::size_t q = blank_end(pos_);
            const bool is_default = at(q) == '*';
            const std::size_t k = q + (is_default ? 1 : 0);
            if (at(k) != '[' || k >= src_.size()) {
                if (is_default) {
                    pos_ = k;
                    fail("expected \"[\"");
                }
                break;
            }
            pos_ = k + 1;
            if (is_default) {
                if (default_index) {
                    pos_ = q;
                    fail("a select expression has only one default variant");
                }
                // The default is stored as an index into variants, which the resolver falls back
                // to.
                default_index = select.variants.size();
            }
            skip_blank();
            Variant variant;
            // A numeric key keeps both its written text and its value: [1.0] has key "1.0" and
            // number 1.
            if (is_digit(cur()) || cur() == '-') {
                Expression key = number_literal();
                variant.key = key.text;
                variant.number = key.number;
            } else {
                variant.key = identifier();
            }
            skip_blank();
            expect(']');
            auto value = maybe_pattern();
            if (!value) fail("expected a value for the variant [" + variant.key + "]");
            variant.value = std::move(*value);
            select.variants.push_back(std::move(variant));
        }
        // A select needs at least one variant and exactly one default.
        if (select.variants.empty()) fail("expected a variant");
        if (!default_index) fail("expected a default variant (\"*[...]\")");
        select.default_variant = *default_index;
    }

    Expression inline_expression() {
        const char c = cur();
        Expression e;
        if (c == '"') return string_literal();
        // "-" followed by a digit is a negative number. Otherwise it starts a term reference.
        if (is_digit(c) || (c == '-' && is_digit(at(pos_ + 1)))) return number_literal();
        if (c == '-') {
            ++pos_;
            e.kind = Expression::Kind::Term;
            e.text = identifier();
            if (cur() == '.') {
                ++pos_;
                e.attribute = identifier();
            }
            // Blank space, even a line break, may separate a term or function name from its "(".
            const std::size_t q = blank_end(pos_);
            if (at(q) == '(') {
                pos_ = q;
                call_arguments(e);
            }
            return e;
        }
        if (c == '$') {
            ++pos_;
            e.kind = Expression::Kind::Variable;
            e.text = identifier();
            return e;
        }
        if (c == '{') {
            e.kind = Expression::Kind::Placeable;
            e.positional.push_back(placeable());
            return e;
        }
        if (is_identifier_start(c)) {
            e.text = identifier();
            const std::size_t q = blank_end(pos_);
            if (at(q) == '(') {
                if (!is_function_name(e.text)) fail("function names are written in upper case");
                pos_ = q;
                e.kind = Expression::Kind::Function;
                call_arguments(e);
                return e;
            }
            e.kind = Expression::Kind::Message;
            if (cur() == '.') {
                ++pos_;
                e.attribute = identifier();
            }
            return e;
        }
        // fail never returns, so no value is needed after it.
        fail("expected an expression");
    }

    // -brand(case: "genitive") stores case in named_keys and the string literal in named_values at
    // the same index. All positional arguments must come first, and each name may appear only
    // once.
    void call_arguments(Expression& e) {
        expect('(');
        skip_blank();
        // At the end of the text cur() is '\0', so inline_expression fails there.
        while (cur() != ')') {
            Expression argument = inline_expression();
            skip_blank();
            if (cur() == ':') {
                // The name parses as a message reference, so only a bare identifier is accepted
                // before ":".
                if (argument.kind != Expression::Kind::Message || argument.attribute)
                    fail("expected an identifier as the argument name");
                if (std::find(e.named_keys.begin(), e.named_keys.end(), argument.text) != e.named_keys.end())
                    fail("the argument \"" + argument.text + "\" is given twice");
                ++pos_;
                skip_blank();
                Expression value = inline_expression();
                if (value.kind != Expression::Kind::String && value.kind != Expression::Kind::Number)
                    fail("named arguments take a string or number literal");
                e.named_keys.push_back(std::move(argument.text));
                e.named_values.push_back(std::move(value));
            } else {
                if (!e.named_keys.empty()) fail("positional arguments come before named arguments");
                e.positional.push_back(std::move(argument));
            }
            skip_blank();
            if (cur() == ',') {
                ++pos_;
                skip_blank();
            } else if (cur() != ')') {
                fail("expected \",\" or \")\"");
            }
        }
        ++pos_;
    }

    Expression string_literal() {
        expect('"');
        Expression e;
        e.kind = Expression::Kind::String;
        while (true) {
            if (eof() || at_line_end(pos_)) fail("unterminated string literal");
            const char c = cur();
            ++pos_;
            if (c == '"') break;
            if (c != '\\') {
                e.text += c;
                continue;
            }
            const char escaped = cur();
            ++pos_;
            if (escaped == '"' || escaped == '\\') {
                e.text += escaped;
            } else if (escaped == 'u' || escaped == 'U') {
                const std::size_t digits = escaped == 'u' ? 4 : 6;
                unsigned long cp = 0;
                const char* first = src_.data() + pos_;
                // Checked before from_chars so the digit range never runs past the end of the
                // source.
                if (pos_ + digits > src_.size()) fail("expected " + std::to_string(digits) + " hex digits");
                auto [ptr, ec] = std::from_chars(first, first + digits, cp, 16);
                if (ec != std::errc() || ptr != first + digits)
                    fail("expected " + std::to_string(digits) + " hex digits");
                pos_ += digits;
                append_utf8(e.text, cp);
            } else {
                // Moves back to the backslash so the column points at the escape.
                pos_ -= 2;
                fail("unknown escape sequence");
            }
        }
        return e;
    }

    // "-1.50" keeps the text "-1.50" and the number -1.5. A "." with no digits after it is an
    // error.
    Expression number_literal() {
        const std::size_t start = pos_;
        if (cur() == '-') ++pos_;
        if (!is_digit(cur())) fail("expected a digit");
        while (is_digit(cur())) ++pos_;
        if (cur() == '.') {
            ++pos_;
            if (!is_digit(cur())) fail("expected a digit after \".\"");
            while (is_digit(cur())) ++pos_;
        }
        Expression e;
        e.kind = Expression::Kind::Number;
        e.text = std::string(src_.substr(start, pos_ - start));
        std::from_chars(e.text.data(), e.text.data() + e.text.size(), e.number);
        return e;
    }
};

// The offset of the first byte that breaks UTF-8, if any.
std::optional<std::size_t> invalid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        unsigned long cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            cp = c & 0x07;
        } else {
            return i;
        }
        if (i + length > text.size()) return i;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return i;
            cp = (cp << 6) | (next & 0x3F);
        }
        const unsigned long minimum = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
        i += length;
    }
    return std::nullopt;
}

}  // namespace

Result<Resource> parse(std::string_view source) {
    Parser parser(source);
    try {
        // Checked inside the try so an encoding error gets the same line and column report as a
        // syntax error.
        if (auto bad = invalid_utf8(source)) throw SyntaxError{*bad, "invalid UTF-8"};
        return parser.resource();
    } catch (const SyntaxError& error) {
        const std::size_t end = std::min(error.position, source.size());
        std::size_t line = 1;
        std::size_t line_start = 0;
        for (std::size_t i = 0; i < end; ++i) {
            if (source[i] == '\n') {
                ++line;
                line_start = i + 1;
            }
        }
        return Error("line " + std::to_string(line) + ", column " + std::to_string(end - line_start + 1) + ": " +
                     error.what);
    }
}

}  // namespace platform::fluent::syntax
