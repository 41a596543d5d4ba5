// A publisher and a watcher on real sockets, through the media server of a whole kivserver in
// this process: the test pattern and a tone go out on their two channels and come back decoded.
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "audio/PlayoutMixer.h"
#include "audio/WavFile.h"
#include "audio/WavFileDevice.h"
#include "foundation/LoopThread.h"
#include "foundation/PollEventLoop.h"
#include "media/AVReceiveChannel.h"
#include "media/HeadlessVideoPanel.h"
#include "media/TkivAVSend.h"
#include "protocol/MediaMessages.h"
#include "server/DemoData.h"
#include "tests/foundation/TempFolder.h"
#include "tests/server/InProcessServer.h"

namespace kiv {
namespace {

// Two seconds of a 500 Hz tone, 16 kHz mono.
void writeTone(const std::string& path) {
    PcmSound tone{16000, 1, {}};
    for (int i = 0; i < 32000; ++i)
        tone.samples.push_back(
            static_cast<std::int16_t>(std::lround(9000 * std::sin(2 * M_PI * 500.0 * i / 16000))));
    writeWav(path, tone);
}

// Waits, looking again whenever a picture arrives and at least every 20 ms, for `done`.
template <class Predicate>
bool waitUntil(std::mutex& mutex, std::condition_variable& changed, Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::unique_lock lock(mutex);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        changed.wait_for(lock, std::chrono::milliseconds(20));
    }
    return true;
}

// The watcher's stream of the mix, which nobody listens to.
struct Unheard final : PlayoutSource {
    void push(std::span<const std::int16_t>) override {}
    void setVolume(int) override {}
    void setReserve(std::size_t) override {}
    std::uint64_t underruns() const override { return 0; }
    std::uint64_t overflows() const override { return 0; }
};

// The client's side: its own loop on a thread, as the room window's is.
class ClientLoop {
public:
    template <class Work>
    auto onLoop(Work work) {
        return thread_.call(std::move(work));
    }
    EventLoop& loop() { return loop_; }

private:
    PollEventLoop loop_;
    LoopThread thread_{loop_};
};

TEST(AVRelay, AWatcherDecodesThePublishersPicturesAndHearsHisTone) {
    constexpr std::int32_t kPublisher = kDemoMemberId;
    constexpr std::int32_t kWatcher = kDemoRoomOwnerId;
    TempFolder folder;
    const std::string tonePath = (folder.path() / "tone.wav").string();
    writeTone(tonePath);

    InProcessServer service;
    // Both in one room, the publisher on its mic.
    const auto keys = service.onLoop([&] {
        KivServer& server = service.server();
        const std::int32_t roomId = server.rooms().listOpen().at(0).id;
        for (const std::int32_t userId : {kPublisher, kWatcher}) {
            MemberRecord member;
            member.userId = userId;
            member.nickname = "m";
            server.roomServer().addVirtualMember(roomId, member);
        }
        server.mediaAccess().granted(roomId, kPublisher, 1);
        auto& sessions = server.hall().sessions();
        return std::pair(sessions.open(kPublisher, loopback(), 4001, 1, service.tick()).loginKey,
                         sessions.open(kWatcher, loopback(), 4002, 1, service.tick()).loginKey);
    });
    const std::uint16_t mediaPort = service.server().mediaPort();
    const std::string scrambleKey = service.deploy().scrambleKey;

    ClientLoop client;
    std::mutex mutex;
    std::condition_variable changed;
    std::unique_ptr<TkivAVSend> publisher;
    std::unique_ptr<HeadlessVideoPanel> panel;
    std::unique_ptr<AVReceiveChannel> channel;
    client.onLoop([&] {
        publisher = std::make_unique<TkivAVSend>(client.loop(), scrambleKey, [&] {
            return std::make_unique<WavFileInput>(tonePath, true);
        });
        // As the room publishes.
        publisher->setVideoMode(kVm176);
        publisher->setCaptureFrameRate(8);
        publisher->setCompressFrameRate(100);
        auto& form = publisher->video().captureForm();
        form.refreshDevices();
        std::int32_t pattern = -1;
        for (std::int32_t i = 0; i < form.deviceCount(); ++i)
            if (form.devices()[i].name == "Test pattern") pattern = i;
        publisher->start(0, "0", keys.first, pattern, mediaPort, loopback());

        panel = std::make_unique<HeadlessVideoPanel>(client.loop());
        panel->setPictureHandler([&](std::span<const std::uint8_t>) { changed.notify_all(); });
        channel = std::make_unique<AVReceiveChannel>(client.loop(), *panel, scrambleKey,
                                                     [] { return std::make_shared<Unheard>(); });
        channel->init("", InMicType::PubMic);
        return 0;
    });

    // The watcher asks once the stream is there, as a room does after the mic list names it.
    ASSERT_TRUE(waitUntil(mutex, changed, [&] {
        return publisher->transport().state() == MediaClientState::Connected;
    }));
    client.onLoop([&] {
        channel->start(kPublisher, "pub", keys.second, mediaPort, loopback(), {}, false);
        return 0;
    });
    EXPECT_TRUE(
        waitUntil(mutex, changed, [&] { return panel->pictures() >= 4 && panel->volume() > 0; }))
        << "pictures " << panel->pictures() << ", level " << panel->volume() << ", audio in "
        << channel->audio().counters().accepted;

    // The pattern as sent: 176 x 144, white top left.
    const std::vector<std::uint8_t> picture = panel->lastPicture();
    const auto header = readVideoFrameHeader(picture);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 176);
    EXPECT_EQ(header->height, 144);
    const std::size_t topRow = video_header::kBytes + std::size_t{176} * 3 * (144 - 3);
    ASSERT_GT(picture.size(), topRow + 8);
    EXPECT_GT(picture[topRow + 6] + picture[topRow + 7] + picture[topRow + 8], 3 * 200);
    const auto counters = channel->counters();
    EXPECT_GT(counters.video, 0u);
    EXPECT_GT(counters.audio, 0u);
    EXPECT_EQ(counters.ignored, 0u);
    EXPECT_GT(channel->audio().counters().played, 0u);

    client.onLoop([&] {
        channel->stop();
        publisher->stop();
        channel.reset();
        panel.reset();
        publisher.reset();
        return 0;
    });
}

}  // namespace
}  // namespace kiv
