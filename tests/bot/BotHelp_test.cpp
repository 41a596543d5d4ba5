// The catalogue of commands and events that `kivbot --help` and docs/kivbot.md show, checked
// against what the bot really writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bot/BotHallView.h"
#include "bot/BotHelp.h"
#include "bot/BotMedia.h"
#include "bot/BotRoomView.h"
#include "foundation/ManualEventLoop.h"
#include "protocol/MemberInfo.h"

namespace kiv::bot {
namespace {

struct Line {
    std::string event;
    std::vector<std::string> fields;  // after "event", in order
};

// The keys of the object's top level; the values of raw fields (arrays of objects) are skipped.
Line readLine(const std::string& json) {
    // A small scanner, not a full JSON parser. It tracks the nesting depth and whether the next
    // string is a key: {"event":"x","a":1,"b":[{"c":2}]} gives event x and fields a and b, since c
    // sits at depth 3.
    Line line;
    std::vector<std::string> keys;
    int depth = 0;
    bool expectKey = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '"') {
            std::string text;
            // Consumes the string up to its closing quote, so braces and commas inside text do not
            // reach the depth counting. The character after a backslash is taken as it is, so an
            // escaped quote does not end the string.
            for (++i; i < json.size() && json[i] != '"'; ++i) {
                if (json[i] == '\\') ++i;
                text += json[i];
            }
            if (depth == 1 && expectKey) keys.push_back(text);
            // With one key read and no key expected, this string is the first key's value: the
            // event name.
            if (depth == 1 && !expectKey && keys.size() == 1 && line.event.empty())
                line.event = text;
            expectKey = false;
        } else if (c == '{' || c == '[') {
            ++depth;
            // An object at depth 1 opens with a key; anything deeper is skipped until the depth is
            // back at 1 and a comma follows.
            expectKey = depth == 1;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 1) {
            expectKey = true;
        }
    }
    // The first key is taken to be "event" and dropped. The test for empty is needed because
    // begin() + 1 must not be formed on an empty list.
    if (!keys.empty()) line.fields.assign(keys.begin() + 1, keys.end());
    return line;
}

std::vector<std::string> words(std::string_view text) {
    std::istringstream in{std::string(text)};
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

// The catalogue's fields of `event`, optional ones ("[room]") included when `line` has them.
std::vector<std::string> catalogueFields(const BotEventHelp& event, const Line& line) {
    std::vector<std::string> fields;
    // Taken by value because the brackets are cut off: "[room]" is 6 characters, and substr(1, 4)
    // leaves "room".
    for (std::string word : words(event.fields)) {
        const bool optional = word.front() == '[';
        if (optional) word = word.substr(1, word.size() - 2);
        // An optional field missing from the line is left out; a required one stays in, so its
        // absence shows up as a difference.
        if (optional &&
            std::find(line.fields.begin(), line.fields.end(), word) == line.fields.end())
            continue;
        fields.push_back(word);
    }
    return fields;
}

const BotEventHelp* findEvent(const std::string& name) {
    for (const BotEventHelp& event : botEventHelp()) {
        // Points into the list botEventHelp() gives, so that list must outlive this call.
        if (event.name == name) return &event;
    }
    return nullptr;
}

bool isLowerCamelCase(std::string_view name) {
    if (name.empty() || name.front() < 'a' || name.front() > 'z') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// Every line the hall and room views can write, once.
std::vector<std::string> everyViewLine() {
    std::vector<std::string> lines;
    // Shared by hall, room and media below; it keeps the text of each line in the order written
    // and captures lines by reference.
    const JsonSink sink = [&lines](const JsonLine& line) { lines.push_back(line.str()); };
    BotHallView hall(sink, {.roomOpened = [](const AcceptedRoom&) {},
                            .roomClosed = [](std::int32_t) {},
                            .passwordAsked = [](std::int32_t) {},
                            .closed = [] {},
                            .roomRejoined = {},
                            .loggedIn = {}});
    hall.setCaption("caption");
    hall.showStatus("status");
    hall.showMessage("caption", "text");
    hall.confirm("caption", "text");
    // Default-made arguments do here, because the tests look at event and field names and not at
    // the other values.
    hall.loggedIn(LoginAnswer{});
    hall.openHallPage("http://127.0.0.1/");
    hall.openRoom(AcceptedRoom{});
    hall.closeRoom(1001);
    hall.askRoomPassword(1001);
    hall.showUpgradeNotice(1001);
    hall.profileAnswered(0);
    hall.closeWindow();
    hall.restartProgram();
    hall.connectionInterrupted();
    hall.reconnected();

    BotRoomView room(1001, sink, [] {});
    room.systemLine(ChatPane::Private, 0, "title", "text", "link");
    room.rawLine(ChatPane::Private, "<b>text</b>");
    room.enterLine(ChatPane::Public, 10003, "nick");
    room.leaveLine(ChatPane::Public, 10003, "nick");
    room.chatLine(ChatPane::Public, RelayedChat{});
    room.refusalLine(RefusedRequest::ChatLine, 0, 0, "title", "text");
    room.refusalLine(RefusedRequest::FunPhrase, 0, 0, "title", "text");
    room.funPhraseLine(ChatPane::Public, FunPhraseDelivery{}, "text", "time");
    room.diceLine("prefix", 1, 2);
    room.showMemberInfo(MemberInfo{});
    room.setCaption("caption");
    room.setNewsLine("news");
    room.setAccountFigures(1, 2);
    room.messageBox("caption", "text");
    room.connectionState(true);
    room.connectionState(false);
    // These two lines are put together by the test through room.event(), not by a view's own
    // method.
    lines.push_back(
        room.event("members").rawField("members", R"([{"id":1,"nickname":"n","type":1}])").str());
    lines.push_back(room.event("warning").field("message", "chat text cut").str());

    // The mic side without a stream: holders and the grant.
    ManualEventLoop loop;
    BotMedia media(
        loop, 1001, 10001, "key", [] { return 0; }, sink);
    media.startReceiver(0, ReceiverStart{.memberId = 10003, .nickname = "nick"});
    media.stopReceiver(0);
    media.startSender(SenderStart{});
    media.stopSender();
    const std::int32_t queue[] = {10003, 10004};
    media.queueChanged(queue);
    return lines;
}

TEST(BotHelp, EveryLineTheViewsWriteIsCataloguedWithItsFields) {
    for (const std::string& json : everyViewLine()) {
        const Line line = readLine(json);
        const BotEventHelp* event = findEvent(line.event);
        // Must stop here on an unknown event, since the next line dereferences the pointer.
        ASSERT_NE(event, nullptr) << json;
        // Order counts too: fields must come in the line as the catalogue lists them.
        EXPECT_EQ(line.fields, catalogueFields(*event, line)) << json;
    }
}

TEST(BotHelp, NamesAreLowerCamelCaseAndEachEventIsListedOnce) {
    std::set<std::string_view> names;
    for (const BotEventHelp& event : botEventHelp()) {
        EXPECT_TRUE(isLowerCamelCase(event.name)) << event.name;
        EXPECT_TRUE(names.insert(event.name).second) << event.name;
        for (std::string word : words(event.fields)) {
            if (word.front() == '[') word = word.substr(1, word.size() - 2);
            EXPECT_TRUE(isLowerCamelCase(word)) << event.name << ": " << word;
        }
        EXPECT_FALSE(event.meaning.empty()) << event.name;
    }
}

TEST(BotHelp, TheHelpAndTheManualListEveryCommandAndEveryEventWithItsFields) {
    // KIV_SOURCE_DIR must be a string literal, because it is joined to the path at compile time.
    std::ifstream manualFile(KIV_SOURCE_DIR "/docs/kivbot.md");
    ASSERT_TRUE(manualFile) << "docs/kivbot.md is missing";
    const std::string manual{std::istreambuf_iterator<char>(manualFile),
                             std::istreambuf_iterator<char>()};
    const std::string help = botHelpText();
    for (const BotCommandHelp& command : botCommandHelp()) {
        EXPECT_NE(help.find(command.usage), std::string::npos) << command.usage;
        // The manual needs the usage between backticks, closed at both ends, so a longer text that
        // merely contains it does not count; the help only has to contain it.
        EXPECT_NE(manual.find("`" + std::string(command.usage) + "`"), std::string::npos)
            << command.usage;
    }
    for (const BotEventHelp& event : botEventHelp()) {
        // Built as "name: fields", or the bare name for an event with no fields, with the brackets
        // of optional fields kept: both texts must show the catalogue's own spelling.
        std::string entry(event.name);
        if (!event.fields.empty()) entry += ": " + std::string(event.fields);
        EXPECT_NE(help.find(entry), std::string::npos) << entry;
        EXPECT_NE(manual.find("`" + entry + "`"), std::string::npos) << entry;
    }
}

}  // namespace
}  // namespace kiv::bot
