// Strict reading of JSON files: every value knows where it ended in the text,
// so messages name a line and column, and keys given twice are remembered
// (the DOM itself keeps only the last of them).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error/error.h"

namespace platform::json_reader {

struct Position {
    size_t line = 1;
    size_t column = 0;
};

class Document {
public:
    // Fails on a syntax error, with the parser's message naming line and column.
    static platform::Result<Document> parse(std::string_view text);

    const nlohmann::json& root() const { return root_; }
    // Where the value at `pointer` ("/version1/windowSize") ended.
    Position end_of(const std::string& pointer) const;
    // The keys given more than once in the object at `pointer`, each with the position of its repeat.
    std::vector<std::pair<std::string, Position>> duplicates_in(const std::string& pointer) const;

private:
    Position position_at(size_t offset) const;

    std::string text_;
    nlohmann::json root_;
    // Byte offsets; lines and columns are counted only for a message.
    std::map<std::string, size_t> ends_;
    std::map<std::string, std::vector<std::pair<std::string, size_t>>> duplicates_;
};

// One value of a document, addressed for messages.
class Value {
public:
    Value(const Document& document, const nlohmann::json& json, std::string pointer)
        : document_(&document), json_(&json), pointer_(std::move(pointer)) {}

    const nlohmann::json& json() const { return *json_; }
    const Document& document() const { return *document_; }
    const std::string& pointer() const { return pointer_; }
    Value member(const std::string& key) const;
    Value element(size_t index) const;

    // `message` followed by " at line L column C" of this value's end.
    platform::Error error(const std::string& message) const;
    // "invalid type: string \"x\", expected <expected>"
    platform::Error invalid_type(const std::string& expected) const;

private:
    const Document* document_;
    const nlohmann::json* json_;
    std::string pointer_;
};

platform::Result<bool> read_bool(const Value& value);
platform::Result<int32_t> read_i32(const Value& value);
platform::Result<uint64_t> read_unsigned(const Value& value);
platform::Result<std::string> read_string(const Value& value);
platform::Result<std::vector<std::string>> read_string_list(const Value& value);

// One field of a record, in declaration order.
struct Field {
    const char* name;
    bool required;
    std::function<platform::Status(const Value&)> read;
};

// A field reader that stores what `reader` returns into `target`.
template <class T, class Reader>
std::function<platform::Status(const Value&)> into(T& target, Reader reader) {
    return [&target, reader](const Value& value) -> platform::Status {
        auto read = reader(value);
        if (!read) return std::move(read).error();
        target = std::move(read).value();
        return {};
    };
}

// A record given as an object (by key; unknown keys are skipped, a key given
// twice is an error) or as an array of its field values in field order.
// A missing field that is not required keeps the value it already has.
platform::Status read_record(const Value& value, const std::string& record_name, const std::vector<Field>& fields);

}  // namespace platform::json_reader
