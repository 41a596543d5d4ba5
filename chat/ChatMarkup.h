#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kiv {

// Building blocks of the chat lines. A line is one div whose class names its kind, holding
// spans of the classes "part1" to "part8"; people and rooms are anchors whose address is a
// link target wrapped in "link[" and "]", which the view takes before it navigates.

// Div classes of the line kinds; the look of each comes from style.css.
inline constexpr std::string_view kSystemMsg = "SystemMsg";  // system lines append their kind
inline constexpr std::string_view kPublicMsg = "PublicMsg";
inline constexpr std::string_view kWhisperMsg = "WhisperMsg";
inline constexpr std::string_view kLabaMsg = "LabaMsg";
inline constexpr std::string_view kGiveMsg = "GiveMsg";
inline constexpr std::string_view kAllGiftMsg = "AllGiftMsg";
inline constexpr std::string_view kInRoomMsg = "InRoomMsg";
inline constexpr std::string_view kOutRoomMsg = "OutRoomMsg";
inline constexpr std::string_view kInterestMsg = "InterestMsg";

// Link kinds, in the order a clicked target is recognised; Other has no prefix.
enum class LinkKind : std::uint8_t { UserInfo, PlayFlash, RoomId, Pay, PriMic, Other };
inline constexpr std::array<std::string_view, 6> kLinkPrefixes = {
    "UserInfo:", "PlayFlash:", "RoomID:", "Pay:", "PriMic:", "",
};

// The kind's prefix followed by the value ("UserInfo:1234").
std::string makeLink(LinkKind kind, std::string_view value);
// The member link of a member id.
std::string memberLink(std::int32_t id);

// The name as text (never markup), then "(", the decimal id and ")".
std::string userText(std::int32_t id, std::string_view name);

// `<img src="...">` with the file as an escaped attribute value.
std::string imageTag(std::string_view file);

// A line's texts. Parts are markup, placed as they are: the callers escape or clean what
// comes from outside. Links are link targets; parts 2 and 4 become anchors when theirs is
// not blank.
struct LineParts {
    std::array<std::string_view, 7> parts{};  // part1 .. part7
    std::string_view link2;
    std::string_view link4;
};

// One line; empty parts leave no span.
std::string buildLine(std::string_view lineClass, const LineParts& line);
// The same with "<BR>" after the last span.
std::string buildLineWithBreak(std::string_view lineClass, const LineParts& line);

}  // namespace kiv
