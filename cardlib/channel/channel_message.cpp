#include "channel_message.h"

#include <limits>

#include "channel_protocol.h"
#include "json_checks.h"
#include "json_text.h"
#include "sensed_json.h"

namespace tervex {
namespace {

using nlohmann::json;

class MessageChecks : public JsonChecks {
public:
    using JsonChecks::JsonChecks;

    ChannelMessage message() const {
        const json &top = document();
        const Pointer root;
        objectAt(top, root);
        checkKeys(top, root, {kKeyGet, kKeyCard, kKeySet});
        if (top.contains(kKeyGet) == top.contains(kKeySet)) {
            refuse(root, R"(needs exactly one of "get" and "set")");
        }
        ChannelMessage message;
        if (top.contains(kKeyGet)) {
            const auto what = stringAt(top[kKeyGet], root / kKeyGet);
            if (what != kGetState) {
                refuse(root / kKeyGet, json(what).dump() + R"( cannot be read, only "state")");
            }
            if (top.contains(kKeyCard)) {
                refuse(root / kKeyCard, R"(goes with "set" only)");
            }
            return message;
        }
        if (!top.contains(kKeyCard)) {
            refuse(root / kKeyCard, "missing");
        }
        message.kind = ChannelMessage::Kind::Change;
        message.card = static_cast<int32_t>(
            unsignedAt(top[kKeyCard], root / kKeyCard, 0, std::numeric_limits<int32_t>::max()));
        const auto &set = objectAt(top[kKeySet], root / kKeySet);
        checkKeys(set, root / kKeySet, {}, tervex_sim::kSensedKeys);
        if (set.empty()) {
            refuse(root / kKeySet, "changes nothing");
        }
        message.change = tervex_sim::sensedAt(*this, set, root / kKeySet);
        return message;
    }
};

} // namespace

ChannelMessage parseChannelMessage(std::string_view text) {
    ChannelMessage refused;
    if (text.size() > kChannelLineMaxBytes) {
        refused.error = channelLineTooLong();
        return refused;
    }
    JsonError syntax;
    const auto document = readJsonText(text, syntax);
    if (!document) {
        refused.error = syntax.place + ": " + syntax.reason;
        return refused;
    }
    try {
        return MessageChecks(*document).message();
    } catch (const Refusal &refusal) {
        refused.error = refusal.place + ": " + refusal.reason;
        return refused;
    }
}

} // namespace tervex
