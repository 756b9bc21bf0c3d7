/*
 * Turns text into quoted JSON strings and builds object bodies from them. JsonString first
 * round-trips the bytes through UTF-16 so that invalid UTF-8 comes out valid, then escapes quotes,
 * backslashes and control bytes. Raw appends each key with a value that is already JSON, putting a
 * comma before every member but the first.
 */
#include "cli/JsonWriter.h"

#include "core/OutputEncoding.h"

namespace Orvane {

std::string JsonString(const std::string& Utf8) {
    const std::string Clean = UTF16ToUTF8(UTF8ToUTF16(Utf8));
    std::string Out = "\"";
    for (char Ch : Clean) {
        const unsigned char C = static_cast<unsigned char>(Ch);
        switch (C) {
        case '"': Out += "\\\""; break;
        case '\\': Out += "\\\\"; break;
        case '\n': Out += "\\n"; break;
        case '\r': Out += "\\r"; break;
        case '\t': Out += "\\t"; break;
        case '\b': Out += "\\b"; break;
        case '\f': Out += "\\f"; break;
        default:
            if (C < 0x20) {
                static const char cHex[] = "0123456789abcdef";
                Out += "\\u00";
                Out += cHex[C >> 4];
                Out += cHex[C & 0xF];
            } else {
                Out += Ch;
            }
        }
    }
    return Out + "\"";
}

TJsonObject& TJsonObject::Raw(const std::string& Key, const std::string& JsonValue) {
    if (!FBody.empty()) FBody += ",";
    FBody += JsonString(Key) + ":" + JsonValue;
    return *this;
}

} // namespace Orvane
