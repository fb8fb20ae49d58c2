#include "json_writer.h"

#include <charconv>
#include <cmath>

#include "trace.h"

namespace tervex {

JsonWriter &JsonWriter::open(char bracket) {
    beforeValue();
    text_ += bracket;
    afterValue_ = false;
    return *this;
}

JsonWriter &JsonWriter::close(char bracket) {
    text_ += bracket;
    afterValue_ = true;
    return *this;
}

JsonWriter &JsonWriter::beginObject() {
    return open('{');
}

JsonWriter &JsonWriter::endObject() {
    return close('}');
}

JsonWriter &JsonWriter::beginArray() {
    return open('[');
}

JsonWriter &JsonWriter::endArray() {
    return close(']');
}

JsonWriter &JsonWriter::key(std::string_view name) {
    beforeValue();
    text_ += '"';
    text_ += name;
    text_ += "\":";
    afterValue_ = false;
    return *this;
}

// The shortest text that reads back as the same number, with ".0" after a whole number as the
// trace writes it.
JsonWriter &JsonWriter::number(double value) {
    if (!std::isfinite(value)) {
        return null();
    }
    char digits[32];
    auto end = std::to_chars(digits, digits + sizeof digits - 2, value).ptr;
    if (std::string_view(digits, static_cast<std::size_t>(end - digits))
            .find_first_not_of("-0123456789") == std::string_view::npos) {
        *end++ = '.';
        *end++ = '0';
    }
    return this->value({digits, static_cast<std::size_t>(end - digits)});
}

template <class Integer> JsonWriter &JsonWriter::integral(Integer number) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    return value({digits, static_cast<std::size_t>(end - digits)});
}

JsonWriter &JsonWriter::integer(int64_t value) {
    return integral(value);
}

JsonWriter &JsonWriter::integer(uint64_t value) {
    return integral(value);
}

JsonWriter &JsonWriter::boolean(bool value) {
    return this->value(value ? "true" : "false");
}

JsonWriter &JsonWriter::text(std::string_view value) {
    return this->value(traceText(TraceLine(value)));
}

JsonWriter &JsonWriter::null() {
    return value("null");
}

JsonWriter &JsonWriter::value(std::string_view written) {
    beforeValue();
    text_ += written;
    afterValue_ = true;
    return *this;
}

void JsonWriter::beforeValue() {
    if (afterValue_) {
        text_ += ',';
    }
}

} // namespace tervex
