/*
 * Builds the help text from two tables: the events listed here and the commands that
 * botCommandHelp() returns. botHelpText() starts with the usage text, then adds the commands in
 * two columns and the events in two lines each. Nothing ties the event table to the code that
 * writes the events, so a renamed event or a changed field needs its row changed by hand.
 */
#include "bot/BotHelp.h"

#include <array>

#include "bot/BotOptions.h"

namespace kiv::bot {
namespace {

// Fields in square brackets come only with some lines of that event.
constexpr std::array kEvents = {
    BotEventHelp{"ready", "home hallServers",
                 "started: the program folder and the hall servers it tries"},
    BotEventHelp{"warning", "[room] message",
                 "something worth knowing that stops nothing (a chat text cut to size)"},
    BotEventHelp{"error", "message [command]",
                 "a command that was refused, with the line when it could not be read"},
    BotEventHelp{"bye", "", "the last line, after quit or the end of the input"},
    BotEventHelp{"caption", "text", "the hall window's caption"},
    BotEventHelp{"status", "text", "the hall's status text while it logs in"},
    BotEventHelp{"message", "caption text", "a message box of the hall"},
    BotEventHelp{"confirm", "caption text answer",
                 "a question of the hall, always answered \"ok\""},
    BotEventHelp{"loggedIn", "id nickname userType memberLevel rights",
                 "the hall accepted the login"},
    BotEventHelp{"hallPage", "address", "the hall page the client would show"},
    BotEventHelp{"roomOpened", "room name server",
                 "entered a room; server is HOST:PORT of its room server"},
    BotEventHelp{"roomClosed", "room", "left a room"},
    BotEventHelp{"roomPasswordNeeded", "room",
                 "the room asks for its password (again when it was wrong)"},
    BotEventHelp{"upgradeNeeded", "room", "the room is above the member's level"},
    BotEventHelp{"profileAnswer", "result", "the hall's answer to a profile change"},
    BotEventHelp{"hallClosed", "", "the hall session ended"},
    BotEventHelp{"restartOrdered", "", "the hall told the client to restart"},
    BotEventHelp{"interrupted", "[room]",
                 "the hall's (or the room's) server fell silent; the bot reconnects by itself"},
    BotEventHelp{"reconnected", "[room]",
                 "logged in again (or back in the room, with its members and chat target)"},
    BotEventHelp{"rooms", "rooms", "answer to rooms: [{\"room\":ID,\"name\":TEXT}, ...]"},
    BotEventHelp{"members", "room members",
                 "answer to members: [{\"id\":ID,\"nickname\":TEXT,\"type\":N}, ...]"},
    BotEventHelp{"systemLine", "room pane kind title text link",
                 "a system line of a chat view (pane: public or private)"},
    BotEventHelp{"rawLine", "room pane text",
                 "a line of the room's own markup, as text (welcome lines)"},
    BotEventHelp{"enter", "room pane id nickname", "a member came into the room"},
    BotEventHelp{"leave", "room pane id nickname", "a member left the room"},
    BotEventHelp{"chat", "room pane from fromId to toId whisper text",
                 "a chat line; whisper is 1 for a whisper"},
    BotEventHelp{"chatRefused", "room to text", "the room refused a chat line, with its reason"},
    BotEventHelp{"phraseRefused", "room to text", "the room refused a fun phrase, with its reason"},
    BotEventHelp{"phrase", "room from fromId to toId no", "a fun phrase or action word, by number"},
    BotEventHelp{"dice", "room text first second", "a throw of the dice"},
    BotEventHelp{"memberInfo", "room id nickname sex age level",
                 "answer to info: what the room tells about a member"},
    BotEventHelp{"roomCaption", "room text", "the room window's caption"},
    BotEventHelp{"news", "room text", "the room's news line"},
    BotEventHelp{"account", "room coins score", "the member's coins and score"},
    BotEventHelp{"roomMessage", "room caption text", "a message box of the room"},
    BotEventHelp{"micTaken", "room mic id nickname",
                 "a member (the bot too) holds public mic 1, 2 or 3"},
    BotEventHelp{"micFreed", "room mic id", "the member left public mic 1, 2 or 3"},
    BotEventHelp{"micQueue", "room queue", "the mic queue changed: [ID, ...], first in line first"},
    BotEventHelp{"sendGranted", "room server",
                 "the room granted the bot's mic; server is HOST:PORT of the media server"},
    BotEventHelp{"publishing", "room server", "the bot's pictures and sound go out"},
    BotEventHelp{"publishStopped", "room", "the bot's mic ended and its stream stopped"},
    BotEventHelp{"watching", "room id", "the bot decodes a member's stream"},
    BotEventHelp{"unwatched", "room id", "the watched member left his mic"},
    BotEventHelp{"media", "room id frames audioLevel",
                 "each second per watched member: pictures decoded, sound level 0-100"},
};

// Appends one row and ends its line. The right text starts after 34 characters, the indent of two
// included, as long as the left text has at most 31.
void appendColumns(std::string& out, std::string_view left, std::string_view right) {
    // Widths are counted in bytes, which match the printed columns only for ASCII text.
    constexpr std::size_t kColumn = 34;
    out += "  ";
    out += left;
    // A left text of 10 gives 34 - 10 - 2 = 22 spaces, one of 31 gives a single space. From 33 on
    // the unsigned subtraction would wrap round to a huge count, so the test comes first and
    // longer texts get one space, their right text simply starting further along.
    out += std::string(left.size() + 2 < kColumn ? kColumn - left.size() - 2 : 1, ' ');
    out += right;
    out += '\n';
}

}  // namespace

// The table is constexpr at namespace scope and its texts are literals, so the span and its views
// stay valid for the whole run. Its order is the order of printing.
std::span<const BotEventHelp> botEventHelp() {
    return kEvents;
}

std::string botHelpText() {
    // A copy of the usage text, which ends with a newline; the newline that opens the next heading
    // therefore leaves a blank line between them.
    std::string out(kBotUsage);
    out += "\nCommands (one per line; words separated by spaces, TEXT is the rest of the line):\n";
    for (const BotCommandHelp& command : botCommandHelp())
        appendColumns(out, command.usage, command.meaning);
    out +=
        "\nEvents (one JSON object per line: {\"event\":NAME, FIELD:VALUE, ...}; names are"
        " lowerCamelCase;\nfields in [] come only with some lines):\n";
    // Events do not go through appendColumns(): name and fields together often pass the column.
    // For loggedIn they take 49 characters, so its meaning would start far to the right of the
    // others.
    for (const BotEventHelp& event : botEventHelp()) {
        std::string left(event.name);
        // An event without fields, such as bye, prints as its bare name; with fields it reads like
        // "caption: text".
        if (!event.fields.empty()) {
            left += ": ";
            left += event.fields;
        }
        out += "  ";
        out += left;
        // The meaning goes on its own line, indented by six against the two of the name, so the
        // names stand out when the list is skimmed.
        out += "\n      ";
        out += event.meaning;
        out += '\n';
    }
    return out;
}

}  // namespace kiv::bot
