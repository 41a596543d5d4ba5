/*
 * Grows a JSON object as text: the constructor opens the brace, each field appends a comma, its
 * name and its value, and str() closes a copy, so more fields can still follow.
 */
#include "bot/JsonLine.h"

#include <cstdio>

namespace kiv::bot {

JsonLine::JsonLine(std::string_view event) : text_("{\"event\":" + quoted(event)) {}

JsonLine& JsonLine::field(std::string_view fieldName, std::string_view text) {
    name(fieldName);
    text_ += quoted(text);
    return *this;
}

JsonLine& JsonLine::field(std::string_view fieldName, std::int64_t number) {
    name(fieldName);
    text_ += std::to_string(number);
    return *this;
}

JsonLine& JsonLine::rawField(std::string_view fieldName, std::string_view json) {
    name(fieldName);
    text_ += json;
    return *this;
}

void JsonLine::name(std::string_view fieldName) {
    text_ += ',';
    text_ += quoted(fieldName);
    text_ += ':';
}

std::string JsonLine::quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", c);
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace kiv::bot
