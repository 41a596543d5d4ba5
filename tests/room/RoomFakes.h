/*
 * Doubles for the room's view and link, plus helpers that build wire messages, so room code can
 * run in a test with no window and no network. The view double turns calls into stored text,
 * counters or last values, and the link double keeps what was sent and hands out what a test
 * queued as inbound. Messages are built in two steps: message() makes a buffer with its header,
 * then Fill or putMember write fields into that same buffer. The recorded lists only grow, so a
 * test that compares them exactly clears them between steps.
 */
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Gbk.h"
#include "foundation/WireRecord.h"
#include "protocol/Commands.h"
#include "protocol/MemberRecord.h"
#include "room/RoomLink.h"
#include "room/RoomView.h"
#include "transport/MessageEnvelope.h"

namespace kiv::test {

using Bytes = std::vector<std::uint8_t>;

// One shown line, flattened so that a test can compare a single string. The separators inside text
// depend on the kind.
struct Line {
    ChatPane pane;
    std::string kind;  // "system2", "raw", "enter", "leave", "chat", "phrase", "action", "dice"
    std::string text;
};

class FakeRoomView : public RoomView {
public:
    // The number becomes part of the kind, so 2 gives "system2". An empty link text still leaves
    // its bar: title "T" and text "hi" are stored as "T|hi|".
    void systemLine(ChatPane pane, std::int32_t kind, std::string_view title, std::string_view text,
                    std::string_view linkText) override {
        lines.push_back(
            {pane, "system" + std::to_string(kind),
             std::string(title) + "|" + std::string(text) + "|" + std::string(linkText)});
        // The line is already stored here, so the hook can find it in lines. A hook that causes
        // another such line is entered again and has to end that recursion itself.
        if (duringLine) duringLine();
    }
    void rawLine(ChatPane pane, std::string_view markup) override {
        lines.push_back({pane, "raw", std::string(markup)});
    }
    void enterLine(ChatPane pane, std::int32_t userId, std::string_view nickname) override {
        lines.push_back(
            {pane, "enter", std::string(nickname) + "(" + std::to_string(userId) + ")"});
    }
    void leaveLine(ChatPane pane, std::int32_t userId, std::string_view nickname) override {
        lines.push_back(
            {pane, "leave", std::string(nickname) + "(" + std::to_string(userId) + ")"});
    }
    void chatLine(ChatPane pane, const RelayedChat& line) override {
        lines.push_back({pane, "chat", line.speakerName + ":" + line.text});
        if (duringLine) duringLine();
    }
    void markRoomTab() override { ++tabMarks; }
    void flashWindow() override { ++flashes; }
    // Keeps the request and its target apart, then goes through systemLine, so one refusal also
    // adds a line on the private pane and runs the duringLine hook.
    void refusalLine(RefusedRequest request, std::int32_t userIdTo, std::int32_t kind,
                     std::string_view title, std::string_view text) override {
        refusals.push_back({request, userIdTo});
        systemLine(ChatPane::Private, kind, title, text, {});
    }
    void removeChatTarget(std::int32_t userId) override { removedTargets.push_back(userId); }
    void funPhraseLine(ChatPane pane, const FunPhraseDelivery& phrase, std::string_view text,
                       std::string_view timeText) override {
        lines.push_back({pane, "phrase",
                         phrase.senderName + ">" + phrase.targetName + ":" + std::string(text) +
                             "@" + std::string(timeText)});
    }
    void actionWordLine(ChatPane pane, const FunPhraseDelivery& phrase) override {
        lines.push_back(
            {pane, "action",
             phrase.senderName + ">" + phrase.targetName + ":" + std::to_string(phrase.phraseNo)});
    }
    void diceLine(std::string_view prefix, std::int32_t first, std::int32_t second) override {
        lines.push_back(
            {ChatPane::Public, "dice",
             std::string(prefix) + "|" + std::to_string(first) + "|" + std::to_string(second)});
    }
    void showMemberInfo(const MemberInfo& info) override { infos.push_back(info); }
    void setCaption(std::string_view text) override { caption = text; }
    void setNewsLine(std::string_view text) override { newsLine = text; }
    void setAccountFigures(std::int32_t c, std::int32_t s) override {
        coins = c;
        score = s;
    }
    void messageBox(std::string_view boxCaption, std::string_view text) override {
        boxes.push_back(std::string(boxCaption) + "|" + std::string(text));
    }
    void closeWindow() override { ++closed; }
    void connectionState(bool interrupted) override { states.push_back(interrupted); }

    struct Refusal {
        RefusedRequest request;
        std::int32_t userIdTo;
    };

    std::vector<Line> lines;
    std::vector<Refusal> refusals;
    std::vector<std::int32_t> removedTargets;
    std::vector<MemberInfo> infos;
    int tabMarks = 0;
    int flashes = 0;
    std::string caption;
    std::string newsLine;
    // Starting at -1 lets a test tell a reported 0 from no report at all.
    std::int32_t coins = -1;
    std::int32_t score = -1;
    std::vector<std::string> boxes;
    int closed = 0;
    std::vector<bool> states;  // connectionState calls, in order
    // Runs after a system or chat line is shown: a slow view, or a modal box opened there.
    std::function<void()> duringLine;
};

class FakeRoomLink : public RoomLink {
public:
    // Only the latest address and port are kept; a second call overwrites the first.
    void open(std::uint32_t a, std::uint16_t p) override {
        address = a;
        port = p;
    }
    void close() override { ++closes; }
    // Copies the bytes, because the span is only a view of the sender's buffer, which need not
    // live until the test looks.
    void send(std::span<const std::uint8_t> record) override {
        sent.emplace_back(record.begin(), record.end());
    }
    std::optional<Bytes> takeRecord() override {
        if (inbound.empty()) return std::nullopt;
        // Moved out before the pop, which destroys the front element.
        Bytes next = std::move(inbound.front());
        inbound.pop_front();
        return next;
    }
    std::uint64_t shedRecords() const override { return shed; }
    LinkSignals linkSignals() const override { return heard; }
    // Returns copies in sending order, so index 0 is the earliest match.
    std::vector<Bytes> withCode(std::int32_t code) const {
        std::vector<Bytes> found;
        for (const Bytes& record : sent) {
            if (recordCommand(record) == code) found.push_back(record);
        }
        return found;
    }

    std::uint32_t address = 0;
    std::uint16_t port = 0;
    int closes = 0;
    std::vector<Bytes> sent;
    std::deque<Bytes> inbound;
    LinkSignals heard;  // what the watch reads; tests move it on
    std::uint64_t shed = 0;
};

// A server message of `size` bytes with the magic and code filled in.
inline Bytes message(std::int32_t code, std::size_t size) {
    // The vector starts zeroed, so a field that is not filled in later reads as 0. The size must
    // be at least 8 to hold the two header fields.
    Bytes bytes(size);
    RecordWriter writer(bytes);
    writer.putI32(0, kMessageMagic);
    writer.putI32(4, code);
    return bytes;
}

// Writes fields into a built message without clearing what is there already.
class Fill {
public:
    // Keeps a reference, so the buffer must outlive this object. Bytes are written through at(),
    // which throws on an offset past the end.
    explicit Fill(Bytes& bytes) : bytes_(bytes) {}
    void putU8(std::size_t offset, std::uint8_t value) { bytes_.at(offset) = value; }
    void putI16(std::size_t offset, std::int16_t value) { putLe(offset, value, 2); }
    void putI32(std::size_t offset, std::int32_t value) { putLe(offset, value, 4); }
    // Stores a length byte followed by the GBK text. The limit counts bytes after conversion, not
    // characters: "abc" with a limit of 2 is written as 2, 'a', 'b'.
    void putSs(std::size_t offset, std::size_t maxBytes, std::string_view utf8) {
        const std::string gbk = utf8ToGbk(utf8).substr(0, maxBytes);
        bytes_.at(offset) = static_cast<std::uint8_t>(gbk.size());
        for (std::size_t i = 0; i < gbk.size(); ++i) {
            bytes_.at(offset + 1 + i) = static_cast<std::uint8_t>(gbk[i]);
        }
    }

private:
    // Lowest byte first: 258 in two bytes is 02 01. Going through an unsigned type keeps the bit
    // pattern of negative values, so -2 becomes FE FF.
    void putLe(std::size_t offset, std::int64_t value, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            bytes_.at(offset + i) =
                static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
        }
    }
    Bytes& bytes_;
};

// Fields other than the id and nickname keep the defaults of MemberRecord.
inline MemberRecord member(std::int32_t id, std::string nickname) {
    MemberRecord record;
    record.userId = id;
    record.nickname = std::move(nickname);
    return record;
}

// The buffer must already reach past offset plus the encoded length, since std::copy does not grow
// it.
inline void putMember(Bytes& bytes, std::size_t offset, const MemberRecord& record) {
    const auto encoded = record.encode();
    std::copy(encoded.begin(), encoded.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace kiv::test
