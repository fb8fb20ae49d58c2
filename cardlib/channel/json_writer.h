// JSON written straight into text, value by value: the state reply is made for every tool several
// times a second, and building it as a JSON document first cost more than the rest of the answer.
// Numbers and strings come out as the trace writes them (a non-finite number as null, a string's
// bytes that are not UTF-8 replaced).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tervex {

class JsonWriter {
public:
    explicit JsonWriter(std::string &text) : text_(text) {}

    JsonWriter &beginObject();
    JsonWriter &endObject();
    JsonWriter &beginArray();
    JsonWriter &endArray();
    // The member's name, before its value; names are the program's own, written as they are.
    JsonWriter &key(std::string_view name);

    JsonWriter &number(double value);
    JsonWriter &integer(int64_t value);
    JsonWriter &integer(uint64_t value);
    JsonWriter &boolean(bool value);
    JsonWriter &text(std::string_view value);
    JsonWriter &null();

private:
    void beforeValue();
    // An object's or array's bracket.
    JsonWriter &open(char bracket);
    JsonWriter &close(char bracket);
    // Writes one value as `written` says it.
    JsonWriter &value(std::string_view written);
    template <class Integer> JsonWriter &integral(Integer number);

    std::string &text_;
    bool afterValue_ = false; // the next value or key needs a comma first
};

} // namespace tervex
