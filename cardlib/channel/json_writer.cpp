#include "json_writer.h"

#include <charconv>
#include <cmath>

#include "trace.h"

namespace tervex {

JsonWriter &JsonWriter::beginObject() {
    beforeValue();
    text_ += '{';
    afterValue_ = false;
    return *this;
}

JsonWriter &JsonWriter::endObject() {
    text_ += '}';
    afterValue_ = true;
    return *this;
}

JsonWriter &JsonWriter::beginArray() {
    beforeValue();
    text_ += '[';
    afterValue_ = false;
    return *this;
}

JsonWriter &JsonWriter::endArray() {
    text_ += ']';
    afterValue_ = true;
    return *this;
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
    beforeValue();
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const std::string_view written(digits, static_cast<std::size_t>(end - digits));
    text_ += written;
    if (written.find_first_not_of("-0123456789") == std::string_view::npos) {
        text_ += ".0";
    }
    afterValue_ = true;
    return *this;
}

JsonWriter &JsonWriter::integer(int64_t value) {
    beforeValue();
    char digits[24];
    text_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    afterValue_ = true;
    return *this;
}

JsonWriter &JsonWriter::integer(uint64_t value) {
    beforeValue();
    char digits[24];
    text_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    afterValue_ = true;
    return *this;
}

JsonWriter &JsonWriter::boolean(bool value) {
    beforeValue();
    text_ += value ? "true" : "false";
    afterValue_ = true;
    return *this;
}

JsonWriter &JsonWriter::text(std::string_view value) {
    beforeValue();
    text_ += traceText(TraceLine(value));
    afterValue_ = true;
    return *this;
}

JsonWriter &JsonWriter::null() {
    beforeValue();
    text_ += "null";
    afterValue_ = true;
    return *this;
}

void JsonWriter::beforeValue() {
    if (afterValue_) {
        text_ += ',';
    }
}

} // namespace tervex
