// Just enough JSON for one object per line: strings escaped, invalid UTF-8
// made valid, so a consumer can always parse what we print.
#pragma once

#include <string>

namespace Orvane {

// Text as a quoted JSON string. Bytes that are not UTF-8 become U+FFFD.
std::string JsonString(const std::string& Utf8);

// Builds one JSON object, member by member.
class TJsonObject {
public:
    TJsonObject& Raw(const std::string& Key, const std::string& JsonValue);
    TJsonObject& Str(const std::string& Key, const std::string& Value) {
        return Raw(Key, JsonString(Value));
    }
    TJsonObject& Int(const std::string& Key, long long Value) {
        return Raw(Key, std::to_string(Value));
    }
    TJsonObject& Bool(const std::string& Key, bool Value) {
        return Raw(Key, Value ? "true" : "false");
    }
    TJsonObject& Null(const std::string& Key) { return Raw(Key, "null"); }
    std::string Text() const { return "{" + FBody + "}"; }

private:
    std::string FBody;
};

} // namespace Orvane
