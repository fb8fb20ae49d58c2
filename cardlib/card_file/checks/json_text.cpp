#include "json_text.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace tervex {
namespace {

using nlohmann::json;

// "[json.exception.parse_error.101] parse error at line 1, column 2: why" -> "why"
std::string reasonOf(std::string_view what) {
    if (const auto end = what.find("] "); end != std::string_view::npos) {
        what.remove_prefix(end + 2);
    }
    if (what.starts_with("parse error")) {
        if (const auto colon = what.find(": "); colon != std::string_view::npos) {
            what.remove_prefix(colon + 2);
        }
    }
    return std::string(what);
}

// "line L, column C" of the character at 1-based `offset`, counted as nlohmann counts.
std::string lineAndColumn(std::string_view text, std::size_t offset) {
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(offset - lineStart);
}

// Builds the document in one pass. nlohmann's own DOM parser reports number overflow without
// a position and forgets how numbers were written; its SAX events carry both.
class Builder : public nlohmann::json_sax<json> {
public:
    explicit Builder(JsonText &document) : document_(document) {}

    std::size_t errorOffset = 0;
    std::string errorReason;
    std::string duplicateKey; // the JSON pointer of a key given twice in one object

    bool null() override { return add(nullptr) != nullptr; }
    bool boolean(bool value) override { return add(value) != nullptr; }
    bool number_integer(number_integer_t value) override { return add(value) != nullptr; }
    bool number_unsigned(number_unsigned_t value) override { return add(value) != nullptr; }
    bool number_float(number_float_t value, const string_t &text) override {
        if (json(value).dump() != text) {
            document_.numbers.emplace(pointerOfNext(), text);
        }
        return add(value) != nullptr;
    }
    bool string(string_t &value) override { return add(std::move(value)) != nullptr; }
    bool binary(binary_t &value) override { return add(std::move(value)) != nullptr; }
    bool start_object(std::size_t /*size*/) override {
        levels_.push_back({add(json::object()), {}});
        return true;
    }
    // A key given twice would leave one of its values unread: the text is refused.
    bool key(string_t &value) override {
        Level &level = levels_.back();
        const bool repeated = level.container->contains(value);
        level.key = std::move(value);
        if (repeated) {
            duplicateKey = placeOf(json::json_pointer(pointerOfNext()));
        }
        return !repeated;
    }
    bool end_object() override {
        levels_.pop_back();
        return true;
    }
    bool start_array(std::size_t /*size*/) override {
        levels_.push_back({add(json::array()), {}});
        return true;
    }
    bool end_array() override {
        levels_.pop_back();
        return true;
    }
    bool parse_error(std::size_t position, const std::string & /*token*/,
                     const nlohmann::detail::exception &error) override {
        errorOffset = position;
        errorReason = reasonOf(error.what());
        return false;
    }

private:
    struct Level {
        json *container;
        std::string key; // the key of the member being read, in an object
    };

    // Places `value` where the text has reached. Containers on the stack stay where they
    // are: a list grows only while none of its elements is being read.
    json *add(json value) {
        if (levels_.empty()) {
            document_.value = std::move(value);
            return &document_.value;
        }
        Level &level = levels_.back();
        if (level.container->is_array()) {
            level.container->push_back(std::move(value));
            return &level.container->back();
        }
        json &member = (*level.container)[level.key];
        member = std::move(value);
        return &member;
    }

    // The JSON pointer of the value that add() places next.
    std::string pointerOfNext() const {
        json::json_pointer at;
        for (std::size_t i = 0; i < levels_.size(); ++i) {
            const Level &level = levels_[i];
            if (level.container->is_array()) {
                const bool next = i + 1 == levels_.size();
                at /= level.container->size() - (next ? 0 : 1);
            } else {
                at /= level.key;
            }
        }
        return at.to_string();
    }

    JsonText &document_;
    std::vector<Level> levels_;
};

// The first byte refused whatever the text before it holds: a NUL byte (nlohmann would take
// it for the end of the input) or a bracket opening a level deeper than kJsonMaxDepth (each
// level costs memory, and a scenario needs few).
std::optional<std::pair<std::size_t, std::string>> firstRefusedByte(std::string_view text) {
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\0') {
            return std::pair(i, std::string("a NUL byte is not JSON"));
        }
        if (inString) {
            inString = escaped || c != '"';
            escaped = !escaped && c == '\\';
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kJsonMaxDepth) {
                return std::pair(i,
                                 "nested deeper than " + std::to_string(kJsonMaxDepth) + " levels");
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return std::nullopt;
}

} // namespace

std::string placeOf(const nlohmann::json::json_pointer &at) {
    if (at.empty()) {
        return "/";
    }
    std::string place;
    for (const char c : at.to_string()) {
        if (static_cast<unsigned char>(c) < 0x20) {
            const std::string escaped = json(std::string(1, c)).dump();
            place += escaped.substr(1, escaped.size() - 2);
        } else {
            place += c;
        }
    }
    return place;
}

std::optional<JsonText> readJsonText(std::string_view text, JsonError &error) {
    // Only the text before a refused byte is parsed, and the byte is refused unless that text
    // already fails before reaching it.
    const auto refused = firstRefusedByte(text);
    const std::size_t end = refused ? refused->first : text.size();
    JsonText document;
    Builder builder(document);
    const bool parsed = json::sax_parse(text.substr(0, end), &builder);
    if (!builder.duplicateKey.empty()) {
        error = {builder.duplicateKey, "is given twice"};
        return std::nullopt;
    }
    if (!parsed && (!refused || builder.errorOffset <= end)) {
        error = {lineAndColumn(text, builder.errorOffset), builder.errorReason};
        return std::nullopt;
    }
    if (refused) {
        error = {lineAndColumn(text, end + 1), refused->second};
        return std::nullopt;
    }
    return document;
}

} // namespace tervex
