#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kiv::bot {

// Builds one JSON object for one line of the bot's output: {"event":"...",...}. Texts are
// UTF-8 and escaped, so a nickname or chat line from the network cannot break the line apart.
class JsonLine {
public:
    explicit JsonLine(std::string_view event);

    JsonLine& field(std::string_view name, std::string_view text);
    JsonLine& field(std::string_view name, std::int64_t number);
    // A field whose value is already JSON (an array built by the caller).
    JsonLine& rawField(std::string_view name, std::string_view json);

    std::string str() const { return text_ + "}"; }

    static std::string quoted(std::string_view text);

private:
    void name(std::string_view name);

    std::string text_;
};

// Where finished lines go: standard output in the program, a list in tests.
using JsonSink = std::function<void(const JsonLine&)>;

}  // namespace kiv::bot
