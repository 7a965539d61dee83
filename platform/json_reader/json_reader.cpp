/*
 * Parses JSON while recording, for every value, the byte offset where it ended and any keys
 * repeated in an object, so that later reading can report line and column. A counting iterator
 * feeds the parser and publishes how far it has read; the parser's callback keeps a stack of open
 * containers, each with its JSON pointer, and keys its records by those pointers. Value pairs a
 * node of the DOM with its document and pointer, and the read_* functions and read_record check
 * types, ranges and record shape, turning failures into positioned messages.
 */
#include "platform/json_reader/json_reader.h"

#include <iterator>
#include <limits>
#include <optional>
#include <set>

namespace platform::json_reader {

namespace {

// Walks the text for the JSON parser and publishes how far it has read, so the
// parser's callback can tell where each value ends.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    // All copies share one counter through offset_, so whichever copy the parser advances updates
    // the same offset.
    CountingIterator(const char* at, const char* base, size_t* offset) : at_(at), base_(base), offset_(offset) {}
    reference operator*() const { return *at_; }
    // After each step the counter holds the bytes consumed so far, which is what the callback
    // reads as the current position.
    CountingIterator& operator++() {
        ++at_;
        *offset_ = static_cast<size_t>(at_ - base_);
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator old = *this;
        ++*this;
        return old;
    }
    // Only the position is compared; two iterators over the same text are equal where they stand
    // at the same byte.
    bool operator==(const CountingIterator& other) const { return at_ == other.at_; }
    bool operator!=(const CountingIterator& other) const { return at_ != other.at_; }

private:
    const char* at_;
    const char* base_;
    size_t* offset_;
};

// Escapes a key for a JSON pointer: "a/b~c" becomes "a~1b~0c". Value::member uses the same
// escaping, so its pointers match the ones parse recorded.
std::string escape_pointer_token(const std::string& token) {
    std::string out;
    for (char c : token) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

// The containers open while parsing, with the pointer of each.
struct Frame {
    std::string pointer;
    bool is_object;
    // Used by array frames only: the index the next element will get.
    size_t next_index = 0;
    // Used by object frames: the last key read, which names the value that follows it.
    std::string key;
    std::set<std::string> keys;
};

// Describes a value for a type message: true gives "boolean `true`", and a string x gives "string
// \"x\"" because dump() adds the quotes.
std::string kind_of(const nlohmann::json& json) {
    switch (json.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::boolean:
            return std::string("boolean `") + (json.get<bool>() ? "true" : "false") + "`";
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned: return "integer `" + json.dump() + "`";
        case nlohmann::json::value_t::number_float: return "floating point `" + json.dump() + "`";
        case nlohmann::json::value_t::string: return "string " + json.dump();
        case nlohmann::json::value_t::array: return "sequence";
        case nlohmann::json::value_t::object: return "map";
        default: return "value";
    }
}

}  // namespace

platform::Result<Document> Document::parse(std::string_view text) {
    Document document;
    // Offsets are taken in this copy, which position_at later counts lines in.
    document.text_ = std::string(text);
    size_t offset = 0;
    std::vector<Frame> stack;
    auto here = [&] { return offset; };
    // The pointer of the value that starts now, below the innermost open container.
    auto next_pointer = [&]() -> std::string {
        if (stack.empty()) return "";
        Frame& parent = stack.back();
        if (parent.is_object) return parent.pointer + "/" + escape_pointer_token(parent.key);
        // The post-increment hands out indexes in order: in "[1,[2]]" the root is "", 1 is "/0",
        // the inner array is "/1" and 2 is "/1/0".
        return parent.pointer + "/" + std::to_string(parent.next_index++);
    };
    using Event = nlohmann::json::parse_event_t;
    nlohmann::json::parser_callback_t callback = [&](int, Event event, nlohmann::json& parsed) {
        switch (event) {
            case Event::object_start:
            // The container's pointer is taken from its parent before it is pushed itself.
            case Event::array_start: stack.push_back(Frame{next_pointer(), event == Event::object_start}); break;
            case Event::key: {
                Frame& object = stack.back();
                object.key = parsed.get<std::string>();
                // A key already in the set is a repeat; it is recorded under the object's pointer
                // with the offset where the repeat was read.
                if (!object.keys.insert(object.key).second)
                    document.duplicates_[object.pointer].emplace_back(object.key, here());
                break;
            }
            case Event::object_end:
            case Event::array_end:
                // A container's end is stored under its own pointer before its frame is dropped.
                document.ends_[stack.back().pointer] = here();
                stack.pop_back();
                break;
            // With an empty stack this is a scalar root, stored under the empty pointer.
            case Event::value: document.ends_[next_pointer()] = here(); break;
        }
        // Returning true keeps every value in the DOM.
        return true;
    };
    const char* base = document.text_.data();
    try {
        // Both ends share the one counter the callback reads through here().
        document.root_ = nlohmann::json::parse(CountingIterator(base, base, &offset),
                                               CountingIterator(base + document.text_.size(), base, &offset), callback);
    } catch (const nlohmann::json::parse_error& error) {
        // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." without the library's tag.
        std::string message = error.what();
        if (auto tag_end = message.find("] ");
            message.rfind("[json.exception.", 0) == 0 && tag_end != std::string::npos)
            message.erase(0, tag_end + 2);
        return platform::Error(message);
    }
    return document;
}

Position Document::position_at(size_t offset) const {
    Position position;
    offset = std::min(offset, text_.size());
    for (size_t i = 0; i < offset; ++i) {
        if (text_[i] == '\n') {
            ++position.line;
            position.column = 0;
        } else {
            ++position.column;
        }
    }
    return position;
}

Position Document::end_of(const std::string& pointer) const {
    auto it = ends_.find(pointer);
    return it == ends_.end() ? Position{} : position_at(it->second);
}

std::vector<std::pair<std::string, Position>> Document::duplicates_in(const std::string& pointer) const {
    std::vector<std::pair<std::string, Position>> found;
    if (auto it = duplicates_.find(pointer); it != duplicates_.end()) {
        for (const auto& [key, offset] : it->second) found.emplace_back(key, position_at(offset));
    }
    return found;
}

Value Value::member(const std::string& key) const {
    // at() throws when the key is absent, so callers check first, as read_record does with
    // contains().
    return Value(*document_, json_->at(key), pointer_ + "/" + escape_pointer_token(key));
}

Value Value::element(size_t index) const {
    return Value(*document_, json_->at(index), pointer_ + "/" + std::to_string(index));
}

platform::Error Value::error(const std::string& message) const {
    const Position at = document_->end_of(pointer_);
    return platform::Error(message + " at line " + std::to_string(at.line) + " column " + std::to_string(at.column));
}

platform::Error Value::invalid_type(const std::string& expected) const {
    return error("invalid type: " + kind_of(*json_) + ", expected " + expected);
}

platform::Result<bool> read_bool(const Value& value) {
    if (!value.json().is_boolean()) return value.invalid_type("a boolean");
    return value.json().get<bool>();
}

platform::Result<int32_t> read_i32(const Value& value) {
    const auto& json = value.json();
    // The unsigned check runs first: 3000000000 is rejected as out of range, while negative
    // numbers reach the signed check.
    if (json.is_number_unsigned()) {
        const auto n = json.get<uint64_t>();
        if (n > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
            return value.error("invalid value: integer `" + json.dump() + "`, expected i32");
        return static_cast<int32_t>(n);
    }
    if (json.is_number_integer()) {
        const auto n = json.get<int64_t>();
        if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
            return value.error("invalid value: integer `" + json.dump() + "`, expected i32");
        return static_cast<int32_t>(n);
    }
    // Floats and every non-number land here.
    return value.invalid_type("i32");
}

platform::Result<uint64_t> read_unsigned(const Value& value) {
    const auto& json = value.json();
    // A negative integer is a wrong value; anything else that is not an unsigned integer, floats
    // included, is a wrong type.
    if (json.is_number_unsigned()) return json.get<uint64_t>();
    if (json.is_number_integer())
        return value.error("invalid value: integer `" + json.dump() + "`, expected a non-negative integer");
    return value.invalid_type("a non-negative integer");
}

platform::Result<std::string> read_string(const Value& value) {
    if (!value.json().is_string()) return value.invalid_type("a string");
    return value.json().get<std::string>();
}

platform::Result<std::vector<std::string>> read_string_list(const Value& value) {
    if (!value.json().is_array()) return value.invalid_type("a sequence");
    std::vector<std::string> list;
    for (size_t i = 0; i < value.json().size(); ++i) {
        auto item = read_string(value.element(i));
        // The first element that is not a string ends the read, with that element's position.
        if (!item) return std::move(item).error();
        list.push_back(std::move(item).value());
    }
    return list;
}

// Repeated keys are checked before any field is read. Fields are then read in order, and each one
// stores into its own target, so fields read before a failure keep what was stored.
platform::Status read_record(const Value& value, const std::string& record_name, const std::vector<Field>& fields) {
    const auto& json = value.json();
    if (json.is_object()) {
        // Only repeats of the record's own fields count; unknown keys are skipped with their values.
        for (const auto& [key, at] : value.document().duplicates_in(value.pointer())) {
            for (const auto& field : fields) {
                if (key == field.name)
                    return platform::Error("duplicate field `" + key + "` at line " + std::to_string(at.line) +
                                           " column " + std::to_string(at.column));
            }
        }
        for (const auto& field : fields) {
            if (!json.contains(field.name)) {
                if (field.required) return value.error(std::string("missing field `") + field.name + "`");
                continue;
            }
            // The first failing field's error is returned as is.
            if (auto read = field.read(value.member(field.name)); !read) return read;
        }
        return {};
    }
    if (json.is_array()) {
        const auto length_error = [&] {
            // With two fields, [] gives "invalid length 0, expected struct R with 2 elements" when
            // the first is required; [1,2,3] always fails this way.
            return value.error("invalid length " + std::to_string(json.size()) + ", expected struct " + record_name +
                               " with " + std::to_string(fields.size()) + " elements");
        };
        if (json.size() > fields.size()) return length_error();
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i >= json.size()) {
                // A missing trailing element that is not required keeps its target as it was, as
                // in the object form.
                if (fields[i].required) return length_error();
                continue;
            }
            if (auto read = fields[i].read(value.element(i)); !read) return read;
        }
        return {};
    }
    // Scalars and null cannot be a record.
    return value.invalid_type("struct " + record_name);
}

}  // namespace platform::json_reader
