// Random room messages of every command code through the room's dispatcher.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ManualEventLoop.h"
#include "protocol/Commands.h"
#include "room/RoomSession.h"

namespace {

// Swallows what the session would display, so that message handlers run to their end without a
// window.
class QuietView : public kiv::RoomView {
public:
    void systemLine(kiv::ChatPane, std::int32_t, std::string_view, std::string_view,
                    std::string_view) override {}
    void rawLine(kiv::ChatPane, std::string_view) override {}
    void enterLine(kiv::ChatPane, std::int32_t, std::string_view) override {}
    void leaveLine(kiv::ChatPane, std::int32_t, std::string_view) override {}
    void chatLine(kiv::ChatPane, const kiv::RelayedChat&) override {}
    void markRoomTab() override {}
    void flashWindow() override {}
    void refusalLine(kiv::RefusedRequest, std::int32_t, std::int32_t, std::string_view,
                     std::string_view) override {}
    void removeChatTarget(std::int32_t) override {}
    void funPhraseLine(kiv::ChatPane, const kiv::FunPhraseDelivery&, std::string_view,
                       std::string_view) override {}
    void actionWordLine(kiv::ChatPane, const kiv::FunPhraseDelivery&) override {}
    void diceLine(std::string_view, std::int32_t, std::int32_t) override {}
    void showMemberInfo(const kiv::MemberInfo&) override {}
    void setCaption(std::string_view) override {}
    void setNewsLine(std::string_view) override {}
    void setAccountFigures(std::int32_t, std::int32_t) override {}
    void messageBox(std::string_view, std::string_view) override {}
    void closeWindow() override {}
    void connectionState(bool) override {}
};

// A link with no network behind it: sent bytes vanish and takeRecord never has a record, so
// messages reach the session only through the direct dispatch calls below.
class QuietLink : public kiv::RoomLink {
public:
    void open(std::uint32_t, std::uint16_t) override {}
    void close() override {}
    void send(std::span<const std::uint8_t>) override {}
    std::optional<std::vector<std::uint8_t>> takeRecord() override { return std::nullopt; }
    std::uint64_t shedRecords() const override { return 0; }
    kiv::LinkSignals linkSignals() const override { return {}; }
};

}  // namespace

// The first input byte selects the command and the rest becomes the message body. The header is
// made here, so that mutations go into the choice of handler and its body instead of being spent
// on guessing a valid magic number.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const auto commands = kiv::allCommands();
    // The remainder keeps the index inside the table whatever the byte: with 100 commands, byte
    // 205 would pick entry 5.
    const kiv::CommandInfo& command = commands[data[0] % commands.size()];
    // Eight header bytes plus the input without its selector: 5 input bytes give a record of 12,
    // and a single byte gives a bare header with an empty body.
    std::vector<std::uint8_t> record(8 + size - 1);
    const std::int32_t magic = kiv::kMessageMagic;
    // Both header fields are stored low byte first, the magic in bytes 0 to 3 and the code in
    // bytes 4 to 7. A code of 258 would become 2, 1, 0, 0.
    for (int i = 0; i < 4; ++i) {
        record[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(magic >> (8 * i));
        record[static_cast<std::size_t>(4 + i)] =
            static_cast<std::uint8_t>(command.code >> (8 * i));
    }
    std::copy(data + 1, data + size, record.begin() + 8);

    // The session is constructed from these objects, so they are declared before it and thereby
    // destroyed after it.
    kiv::ManualEventLoop loop;
    QuietView view;
    QuietLink link;
    kiv::AccountFigures figures;
    kiv::RoomSession session(loop, link, view, {}, figures, {});
    // A fixed time text keeps a run independent of the clock, so a failing input behaves the same
    // when replayed.
    session.chat().setServices({.timeText = [] { return std::string("12:00:00"); },
                                .phraseText = [](std::int32_t no) { return std::to_string(no); }});
    kiv::OwnUserRecord user;
    user.userId = 1;
    // The session is started as user 1 before any message is dispatched.
    session.start(user, kiv::RoomDescriptor{}, 0);
    session.dispatch(record);
    // A member list may be followed by a departure of the same member.
    session.dispatch(record);
    return 0;
}
