#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/PlayoutMixer.h"
#include "audio/WavFileDevice.h"
#include "bot/JsonLine.h"
#include "foundation/EventLoop.h"
#include "foundation/Timer.h"
#include "media/AVReceiveChannel.h"
#include "media/HeadlessVideoPanel.h"
#include "media/TkivAVSend.h"
#include "room/MicView.h"

namespace kiv::bot {

// What `publish` sends once the room grants the mic. Empty audio: a generated tone; empty
// video: the test pattern, otherwise the video file played in a loop.
struct PublishSource {
    std::string audioFile;
    std::string videoFile;
};

// The bot's media side of one room: the public mic holders as events, the own sender started
// by the grant, and watched members decoded without a window. A watched member's pictures and
// level are reported once a second.
class BotMedia final : public MicView {
public:
    static constexpr std::uint32_t kReportIntervalMs = 1000;

    // `loginKey` is read when a stream starts: the hall's key of the current login.
    BotMedia(EventLoop& loop, std::int32_t roomId, std::int32_t ownId, std::string scrambleKey,
             std::function<std::int32_t()> loginKey, JsonSink sink);
    ~BotMedia() override;
    BotMedia(const BotMedia&) = delete;
    BotMedia& operator=(const BotMedia&) = delete;

    // Starts now when the mic is already granted.
    void publish(PublishSource source);
    // Runs whenever the room ends the bot's own mic, after its stream stopped.
    void setOnSendEnded(std::function<void()> hook) { onSendEnded_ = std::move(hook); }
    // False when the member holds no public mic; watching starts when he takes one.
    bool watch(std::int32_t memberId, std::string audioOut);
    bool unwatch(std::int32_t memberId);

    void startReceiver(int mic, const ReceiverStart& start) override;
    void stopReceiver(int mic) override;
    void setReceiverMuted(int, bool) override {}
    void setReceiverPanelPaused(int, bool) override {}
    void setReceiverAllPaused(int, bool) override {}
    void showMicTime(int, std::int32_t) override {}
    void attachToSender(int) override {}
    void detachFromSender(int) override {}
    void startSender(const SenderStart& start) override;
    void stopSender() override;
    void setSenderAudio(bool) override {}
    void closePrivateReceiver(std::int32_t) override {}
    void queueChanged(std::span<const std::int32_t> queue) override;

private:
    struct Watched {
        std::string audioOut;
        std::unique_ptr<HeadlessVideoPanel> panel;
        std::unique_ptr<AVReceiveChannel> channel;
        std::unique_ptr<PlayoutMixer> mixer;
        std::unique_ptr<WavFileOutput> output;
        std::uint64_t reportedPictures = 0;
    };

    JsonLine event(std::string_view name) const;
    void startSending();
    void startWatching(Watched& watched, const ReceiverStart& start);
    static void stopWatching(Watched& watched);
    void report();

    EventLoop& loop_;
    std::int32_t roomId_;
    std::int32_t ownId_;
    std::string scrambleKey_;
    std::function<std::int32_t()> loginKey_;
    JsonSink sink_;
    std::array<std::optional<ReceiverStart>, 3> mics_;
    std::optional<PublishSource> publish_;
    std::optional<SenderStart> granted_;
    std::filesystem::path tonePath_;
    std::unique_ptr<TkivAVSend> sender_;
    std::map<std::int32_t, Watched> watched_;
    Timer reportTimer_;
    std::function<void()> onSendEnded_;
};

}  // namespace kiv::bot
