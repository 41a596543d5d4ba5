/*
 * Exercises both ends of the media path against a loopback socket that stands in for the server.
 * On the watching side, the receive channel hands packets to a logging panel and an audio
 * receiver; on the publishing side, a hand-driven camera and microphone feed the sender. The tests
 * read the registrations and data packets that arrive at the socket and write the server's answers
 * themselves, while the event loop's clock is moved by hand. Registration comes first in both
 * directions, and stopping has to leave nothing running.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "foundation/DeploySettings.h"
#include "foundation/ManualEventLoop.h"
#include "media/AVReceiveChannel.h"
#include "media/TkivAVSend.h"
#include "protocol/MediaMessages.h"
#include "tests/audio/AudioFakes.h"
#include "tests/fakes/LoopbackUdp.h"
#include "tests/media/ManualVideoSource.h"
#include "tests/media/MediaTestSupport.h"

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;
const std::string kKey(deploy_defaults::kScrambleKey);
constexpr std::int32_t kLoginKey = 123456789;
const std::uint32_t kLoopback = loopbackAddress();

// A panel that writes down what it is asked, and what the channel's other parts were doing
// when it was stopped.
struct FakePanel final : AVVideoPanel {
    // Stays null until Receiver fills it in; stopPanel uses it to look at the transport at the
    // moment of the call.
    AVReceiveChannel* channel = nullptr;
    std::vector<std::string> log;
    std::vector<Bytes> fragments;
    std::string address;
    // Starts at -1, so a level seen by a test must have come through setPanelVolume.
    int volume = -1;

    void initPanel(const std::string& path, InMicType type) override {
        log.push_back("init " + path + " " + std::to_string(static_cast<int>(type)));
    }
    void startPanel(UserId user, const std::string& nickname, std::uint16_t, const std::string& at,
                    VideoRecvPanel::Rights, bool local) override {
        address = at;
        log.push_back("start " + std::to_string(static_cast<std::int32_t>(user)) + " " + nickname +
                      (local ? " local" : ""));
    }
    void stopPanel() override {
        // The order of shutdown is checked through the log: if the transport still runs when the
        // panel is stopped, the entry gets a suffix and the test's comparison with a plain "stop"
        // fails.
        const bool transportDown = channel == nullptr || !channel->transport().running();
        log.push_back(std::string("stop") + (transportDown ? "" : " under a running transport"));
    }
    void pausePanel() override { log.push_back("pause"); }
    void resumePanel() override { log.push_back("resume"); }
    void releasePanel() override { log.push_back("release"); }
    void setPanelVolume(int v) override { volume = v; }
    void fragmentIn(std::span<const std::uint8_t> fragment) override {
        // Copies the bytes, because the span only borrows them for the length of the call.
        fragments.emplace_back(fragment.begin(), fragment.end());
    }
};

struct Receiver {
    // The panel keeps a pointer to a member of this object, and the source lambda captures this,
    // so a Receiver has to stay where it was built.
    Receiver() : channel(loop, panel, kKey, [this] { return source; }) { panel.channel = &channel; }

    void startFor(std::int32_t member, bool local = false) {
        channel.start(member, "m" + std::to_string(member), kLoginKey, server.port(), kLoopback, {},
                      local);
    }
    // The member the next receiver registration at the server names; none within `waitMs`.
    std::optional<std::int32_t> registered(int waitMs = LoopbackUdp::kHangGuardMs) {
        // Each call takes one datagram off the socket. Tests read the first registration before
        // they pause or stop, so that a later result can only be a new one.
        const auto datagram = server.receive(waitMs);
        if (!datagram) return std::nullopt;
        const auto request = readReceiveRequest(datagram->bytes);
        return request ? std::optional(request->userId) : std::nullopt;
    }

    // Declaration order matters: the channel is built from the loop and the panel, so it comes
    // last and is destroyed first.
    ManualEventLoop loop{5000};
    LoopbackUdp server;
    std::shared_ptr<testing::RecordingSource> source = std::make_shared<testing::RecordingSource>();
    FakePanel panel;
    AVReceiveChannel channel;
};

TEST(AVReceiveChannel, RoutesVideoToThePanelAudioToTheReceiverAndNothingElse) {
    Receiver r;
    r.startFor(7);
    const Bytes payload{1, 2, 3};
    const MediaRecord audio = buildAudioPacket(0, 100, payload);
    struct Case {
        std::uint8_t channel;
        std::span<const std::uint8_t> bytes;
        std::size_t fragments;
        std::uint64_t audioAccepted;
        std::uint64_t ignored;
    };
    // The expected numbers are running totals, not per-row results. Row two raises audio to 1
    // while fragments stay at 1; the same audio record on channel 3 then raises only the ignored
    // count. Channels 0, 3 and 32 all end up there, the last giving a total of 3.
    const Case cases[] = {
        {1, payload, 1, 0, 0}, {2, audio, 1, 1, 0},  {3, audio, 1, 1, 1},
        {0, payload, 1, 1, 2}, {32, audio, 1, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.channel));
        r.channel.route(c.channel, c.bytes);
        EXPECT_EQ(r.panel.fragments.size(), c.fragments);
        EXPECT_EQ(r.channel.audio().counters().accepted, c.audioAccepted);
        EXPECT_EQ(r.channel.counters().ignored, c.ignored);
    }
    EXPECT_EQ(r.panel.fragments.front(), payload);
}

TEST(AVReceiveChannel, StartsPanelAudioAndTransportAndStopsTheTransportFirst) {
    Receiver r;
    r.channel.init("res/", InMicType::PubMic);
    r.startFor(7);
    EXPECT_TRUE(r.channel.active());
    EXPECT_EQ(r.registered(), 7);
    EXPECT_TRUE(r.channel.transport().running());
    EXPECT_TRUE(r.channel.audio().active());
    EXPECT_EQ(r.panel.address, "127.0.0.1");

    // After stop the panel, audio and transport are all down and the server port reads 0, yet the
    // channel can be started again for another member without a second init.
    r.channel.stop();
    EXPECT_FALSE(r.channel.active());
    EXPECT_FALSE(r.channel.transport().running());
    EXPECT_FALSE(r.channel.audio().active());
    EXPECT_EQ(r.channel.serverPort(), 0);

    // The same panel serves the next member.
    r.startFor(8);
    EXPECT_EQ(r.registered(), 8);
    r.channel.stop();
    // The 1 after the path is InMicType::PubMic as an integer. Neither "stop" carries the suffix,
    // so the transport was down first both times.
    EXPECT_EQ(r.panel.log, (std::vector<std::string>{"init res/ 1", "start 7 m7", "stop",
                                                     "start 8 m8", "stop"}));
}

TEST(AVReceiveChannel, ALocalPanelNeverRegistersAndShowsThePublishersLevels) {
    Receiver r;
    r.startFor(7, true);
    EXPECT_TRUE(r.channel.active());
    EXPECT_FALSE(r.channel.transport().running());
    // A local panel has no incoming sound to measure, so the level is handed in from outside and
    // must still reach the panel.
    r.channel.audio().reportLevel(42);
    EXPECT_EQ(r.panel.volume, 42);
    r.channel.pauseAll();
    r.channel.resumeAll();
    EXPECT_FALSE(r.channel.transport().running());
    // That nothing was sent can only be shown by waiting; 100 ms keeps this short. The check comes
    // after resumeAll, so it covers start and resume together.
    EXPECT_EQ(r.registered(100), std::nullopt);
    EXPECT_EQ(r.panel.log, (std::vector<std::string>{"start 7 m7 local", "pause", "resume"}));
}

TEST(AVReceiveChannel, PauseAllCutsTheNetworkAndResumeAllRegistersAgain) {
    Receiver r;
    r.startFor(7);
    ASSERT_EQ(r.registered(), 7);
    r.channel.pauseAll();
    EXPECT_TRUE(r.channel.paused());
    EXPECT_FALSE(r.channel.transport().running());
    EXPECT_FALSE(r.channel.audio().active());
    // A record that arrives during the pause must not be taken: the accepted count stays 0.
    r.channel.route(2, buildAudioPacket(0, 100, Bytes{1}));
    EXPECT_EQ(r.channel.audio().counters().accepted, 0u);

    r.channel.resumeAll();
    EXPECT_FALSE(r.channel.paused());
    EXPECT_TRUE(r.channel.transport().running());
    EXPECT_TRUE(r.channel.audio().active());
    EXPECT_EQ(r.registered(), 7);  // a new registration
    EXPECT_EQ(r.panel.log, (std::vector<std::string>{"start 7 m7", "pause", "resume"}));
}

TEST(AVReceiveChannel, ResumeAllWithoutAMemberStartsNoTransport) {
    Receiver r;
    r.channel.resumeAll();
    EXPECT_FALSE(r.channel.transport().running());
    r.startFor(7);
    // Takes the first registration off the socket; otherwise the check for none at the end would
    // find this one.
    ASSERT_EQ(r.registered(), 7);
    r.channel.stop();
    r.channel.resumeAll();  // the member went with stop
    EXPECT_FALSE(r.channel.transport().running());
    EXPECT_EQ(r.registered(100), std::nullopt);
}

TEST(AVReceiveChannel, TheWatchAndAudioSwitchesLeaveTheRestRunning) {
    Receiver r;
    r.startFor(7);
    ASSERT_EQ(r.registered(), 7);
    r.channel.pauseVideo();
    EXPECT_TRUE(r.channel.transport().running());
    EXPECT_TRUE(r.channel.audio().active());
    // Muting stops the audio receiver alone. The panel is not told, so mute and unmute leave no
    // entry in the log compared below.
    r.channel.mute();
    EXPECT_FALSE(r.channel.audio().active());
    EXPECT_TRUE(r.channel.transport().running());
    r.channel.resumeVideo();
    EXPECT_FALSE(r.channel.audio().active());  // mute is its own switch
    r.channel.unmute();
    EXPECT_TRUE(r.channel.audio().active());
    r.channel.release();
    EXPECT_EQ(r.panel.log, (std::vector<std::string>{"start 7 m7", "pause", "resume", "release"}));
}

// ---- Publisher ----

struct Publisher {
    // The camera adds itself to the sender's own capture form, so send must exist before camera,
    // and mic before send because the microphone factory refers to it. The member order below
    // provides this.
    Publisher()
        : send(loop, kKey, [this] { return mic.make(); }), camera(send.video().captureForm()) {
        send.setVideoMode(kVm176);
        send.setCaptureFrameRate(8);
        send.setCompressFrameRate(100);
    }
    // The channels of the data packets that reached the server so far.
    std::vector<std::uint8_t> channelsSent() {
        std::vector<std::uint8_t> channels;
        // A wait of 0 drains what has already arrived and then ends the loop. Datagrams that are
        // not media data, such as registrations, are read and dropped.
        while (const auto datagram = server.receive(0))
            if (const auto packet = readMediaDataPacket(datagram->bytes))
                channels.push_back(packet->channel);
        return channels;
    }

    ManualEventLoop loop{10'000};
    LoopbackUdp server;
    testing::FakeMicrophone mic;
    TkivAVSend send;
    test::ManualCamera camera;
};

TEST(TkivAVSend, StartsWithTheRoomsDefaults) {
    ManualEventLoop loop;
    // The microphone factory is empty, which is enough here because the sender is never started.
    TkivAVSend send(loop, kKey, {});
    EXPECT_EQ(send.videoMode(), kVm352);
    EXPECT_EQ(send.captureFrameRate(), 8);
    EXPECT_EQ(send.compressFrameRate(), 8);
    EXPECT_FALSE(send.running());
}

TEST(TkivAVSend, RegistersThenSendsVideoOnChannelOneAndAudioOnChannelTwo) {
    Publisher p;
    p.send.start(0, "0", kLoginKey, p.camera.index(), p.server.port(), kLoopback);
    EXPECT_TRUE(p.send.running());
    const auto request = p.server.receive();
    ASSERT_TRUE(request);
    ASSERT_TRUE(readPublishRequest(request->bytes));
    // Nothing leaves before the server accepts.
    ASSERT_TRUE(p.camera.push(0));
    p.mic.speak(testing::toneChunk(8000));
    EXPECT_TRUE(p.channelsSent().empty());

    // The answer goes to the port the request came from, and the sender counts as connected only
    // after the loop has handled it.
    p.server.sendTo(buildPublishAnswer({0, 0}), request->port);
    ASSERT_TRUE(
        settle(p.loop, [&] { return p.send.transport().state() == MediaClientState::Connected; }));
    // At 8 pictures a second one is due every 125 ms, so a step of 200 ms is long enough for the
    // next to be taken.
    p.loop.advance(200);
    ASSERT_TRUE(p.camera.push(200));
    p.mic.speak(testing::toneChunk(8000));
    auto channels = p.channelsSent();
    ASSERT_FALSE(channels.empty());
    // The sound was made after the picture, so its packet is last. Once it is removed, the rest
    // must all be video; one picture may fill several packets.
    EXPECT_EQ(channels.back(), TkivAVSend::kAudioChannel);
    channels.pop_back();
    ASSERT_FALSE(channels.empty());
    for (const std::uint8_t channel : channels) EXPECT_EQ(channel, TkivAVSend::kVideoChannel);

    // Microphone off: pictures go on, sound does not.
    p.send.enableMicrophone(false);
    p.loop.advance(200);
    ASSERT_TRUE(p.camera.push(400));
    p.mic.speak(testing::toneChunk(8000));
    channels = p.channelsSent();
    ASSERT_FALSE(channels.empty());
    for (const std::uint8_t channel : channels) EXPECT_EQ(channel, TkivAVSend::kVideoChannel);
}

TEST(TkivAVSend, StopClosesTheCaptureSidesThenTheTransport) {
    Publisher p;
    p.send.start(0, "0", kLoginKey, p.camera.index(), p.server.port(), kLoopback);
    const auto request = p.server.receive();
    ASSERT_TRUE(request);
    p.server.sendTo(buildPublishAnswer({0, 0}), request->port);
    ASSERT_TRUE(
        settle(p.loop, [&] { return p.send.transport().state() == MediaClientState::Connected; }));
    // This packet is left unread on the socket until after stop. No picture was pushed, so the
    // list read later must hold exactly this one audio entry.
    p.mic.speak(testing::toneChunk(8000));
    p.send.stop();
    EXPECT_FALSE(p.send.running());
    EXPECT_FALSE(p.camera.state().open);
    EXPECT_FALSE(p.send.audio().running());
    EXPECT_EQ(p.send.transport().state(), MediaClientState::Idle);
    EXPECT_EQ(p.channelsSent(), (std::vector<std::uint8_t>{TkivAVSend::kAudioChannel}));
    p.mic.speak(testing::toneChunk(8000));
    EXPECT_TRUE(p.channelsSent().empty());
    // The push fails because stop closed the camera, which also cleared its handler.
    EXPECT_FALSE(p.camera.push(600));
}

}  // namespace
}  // namespace kiv
