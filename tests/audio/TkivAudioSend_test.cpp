/*
 * Feeds a voice sender from a fake microphone on a hand-driven clock and checks the packets and
 * level readings that come out. The rig connects them: a test speaks a chunk, the sender turns it
 * into a packet, and the packet event parses that into a list the test reads. Level tests hang a
 * TkivAudioRecv on the sender and collect what its OnVolumeChange reports. Time stands still until
 * a test advances the loop, so stamps and readings come out as exact numbers.
 */
#include "audio/TkivAudioSend.h"

#include <gtest/gtest.h>

#include "audio/AudioLevel.h"
#include "audio/RoomCodec.h"
#include "audio/TkivAudioRecv.h"
#include "foundation/ManualEventLoop.h"
#include "protocol/MediaMessages.h"
#include "tests/audio/AudioFakes.h"

namespace kiv {
namespace {

using testing::Chunk;
using testing::FakeMicrophone;
using testing::toneChunk;

struct Sent {
    std::int32_t chunkNumber;
    std::int32_t timestamp;
    // A copy of the packet's sound bytes, so it can be read after the packet callback has
    // returned.
    std::vector<std::uint8_t> data;
};

// A sender on virtual time whose microphone the test speaks into.
struct SendRig {
    // Both lambdas hold this rig's address, so a rig must not be copied or moved.
    SendRig() : send(loop, [this] { return mic.make(); }) {
        send.setPacketEvent([this](std::span<const std::uint8_t> packet) {
            const auto audio = readAudioPacket(packet);
            ASSERT_TRUE(audio.has_value());
            sent.push_back({audio->chunkNumber, audio->timestamp,
                            std::vector<std::uint8_t>(audio->data.begin(), audio->data.end())});
        });
    }
    std::vector<std::int32_t> numbers() const {
        std::vector<std::int32_t> out;
        for (const Sent& s : sent) out.push_back(s.chunkNumber);
        return out;
    }
    // Declared before send, as is mic, because members are built in this order and destroyed in
    // reverse. The start at 5000 lets a test tell clock time from a count that begins at zero.
    ManualEventLoop loop{5000};
    FakeMicrophone mic;
    TkivAudioSend send;
    std::vector<Sent> sent;
};

TEST(TkivAudioSend, ChunksAreNumberedFromZeroAcrossMicrophoneOffAndOnAndAgainAfterARestart) {
    SendRig rig;
    const Chunk tone = toneChunk(8000);
    rig.send.start(7, "seven", 8000, 0x0100007F);
    rig.mic.speak(tone);
    rig.mic.speak(tone);
    rig.send.enableMicrophone(false);
    EXPECT_FALSE(rig.send.microphoneOpen());
    rig.mic.speak(tone);  // nobody listens
    // The chunk spoken while the microphone was off used up no number, so the next one is 2, not
    // 3.
    rig.send.enableMicrophone(true);
    rig.mic.speak(tone);
    EXPECT_EQ(rig.numbers(), (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(rig.mic.made, 1);  // the same chain and device throughout

    rig.send.stop();
    rig.send.start(7, "seven", 8000, 0x0100007F);
    rig.mic.speak(tone);
    EXPECT_EQ(rig.numbers(), (std::vector<std::int32_t>{0, 1, 2, 0}));
}

TEST(TkivAudioSend, ChunksLeavingInOneMillisecondGetDistinctRisingStamps) {
    SendRig rig;
    rig.send.start(7, "seven", 8000, 0x0100007F);
    const Chunk tone = toneChunk(8000);
    rig.mic.speak(tone);
    rig.mic.speak(tone);
    rig.mic.speak(tone);
    rig.loop.advance(100);
    rig.mic.speak(tone);
    ASSERT_EQ(rig.sent.size(), 4u);
    // Three chunks at clock time 5000 are stamped 5000, 5001 and 5002: a stamp that would not rise
    // above the last one is pushed one past it. At 5100 the clock is ahead again, so the fourth
    // gets 5100, not 5103.
    const auto t0 = rig.sent[0].timestamp;
    EXPECT_EQ(t0, 5000);
    EXPECT_EQ(rig.sent[1].timestamp, t0 + 1);
    EXPECT_EQ(rig.sent[2].timestamp, t0 + 2);
    EXPECT_EQ(rig.sent[3].timestamp, t0 + 100);  // the clock caught up with the tick
}

TEST(TkivAudioSend, EachPacketCarriesOneRoomChunkThatDecodes) {
    SendRig rig;
    rig.send.start(7, "seven", 8000, 0x0100007F);
    rig.mic.speak(toneChunk(12000));
    ASSERT_EQ(rig.sent.size(), 1u);
    EXPECT_TRUE(splitRoomChunk(rig.sent[0].data).has_value());
    RoomDecoder decoder;
    std::array<std::int16_t, room_codec::kChunkSamples> pcm{};
    EXPECT_TRUE(decoder.decode(rig.sent[0].data, pcm));
}

TEST(TkivAudioSend, LevelListenersGetTheMicrophonePeakScaledSoFullScaleGives218) {
    // The expected levels fit the peak divided by 150 with the fraction dropped: 32768 / 150 gives
    // 218, 15000 gives 100, 150 gives 1 and 149 gives 0. The sign is ignored, and the magnitude of
    // -32768 does not fit an int16_t.
    struct Case {
        std::int16_t sample;
        int level;
    };
    for (const Case c :
         {Case{-32768, 218}, Case{32767, 218}, Case{15000, 100}, Case{-150, 1}, Case{149, 0}}) {
        SendRig rig;
        TkivAudioRecv panel(rig.loop, nullptr);
        panel.start(7, "seven", 8000, 0x0100007F, true);
        std::vector<int> levels;
        panel.OnVolumeChange = [&](TkivAudioRecv&, int level) { levels.push_back(level); };
        rig.send.addLevelListener(&panel);
        rig.send.addLevelListener(&panel);  // listed once
        rig.send.start(7, "seven", 8000, 0x0100007F);
        Chunk chunk{};
        chunk.fill(c.sample);
        rig.mic.speak(chunk);
        // One interval, one reading: had the second addLevelListener counted, levels would hold
        // two entries.
        rig.loop.advance(TkivAudioSend::kLevelIntervalMs);
        EXPECT_EQ(levels, (std::vector<int>{c.level})) << c.sample;
    }
}

TEST(TkivAudioSend, MicrophoneOffStopsPacketsAndLevelsAndOnResumesBoth) {
    SendRig rig;
    TkivAudioRecv panel(rig.loop, nullptr);
    panel.start(7, "seven", 8000, 0x0100007F, true);
    std::vector<int> levels;
    panel.OnVolumeChange = [&](TkivAudioRecv&, int level) { levels.push_back(level); };
    rig.send.addLevelListener(&panel);
    rig.send.start(7, "seven", 8000, 0x0100007F);
    rig.mic.speak(toneChunk(15000));
    rig.loop.advance(100);
    ASSERT_EQ(levels.size(), 1u);

    rig.send.enableMicrophone(false);
    rig.mic.speak(toneChunk(15000));
    rig.loop.advance(500);
    EXPECT_EQ(levels.size(), 1u);
    EXPECT_EQ(rig.sent.size(), 1u);

    rig.send.enableMicrophone(true);
    rig.mic.speak(toneChunk(15000));
    rig.loop.advance(100);
    EXPECT_EQ(levels.size(), 2u);
    EXPECT_EQ(rig.sent.size(), 2u);

    rig.send.removeLevelListener(&panel);
    rig.mic.speak(toneChunk(15000));
    rig.loop.advance(100);
    EXPECT_EQ(levels.size(), 2u);
}

TEST(TkivAudioSend, WithoutAnInputDeviceStartSucceedsAndNothingFlows) {
    ManualEventLoop loop;
    // A null factory means there is no device: start() still leaves the sender running, and
    // turning the microphone on later has nothing to open.
    TkivAudioSend send(loop, nullptr);
    int packets = 0;
    send.setPacketEvent([&](std::span<const std::uint8_t>) { ++packets; });
    EXPECT_FALSE(send.hasAudio());
    send.start(7, "seven", 8000, 0x0100007F);
    EXPECT_TRUE(send.running());
    EXPECT_FALSE(send.microphoneOpen());
    send.enableMicrophone(true);
    loop.advance(1000);
    EXPECT_EQ(packets, 0);
    EXPECT_FALSE(send.hasSent());
}

TEST(TkivAudioSend, ADeviceThatRefusesToOpenIsReportedAndSendsNothing) {
    SendRig rig;
    rig.mic.openError = "device busy";
    EXPECT_TRUE(rig.send.hasAudio());
    rig.send.start(7, "seven", 8000, 0x0100007F);
    rig.mic.speak(toneChunk(8000));
    EXPECT_EQ(rig.send.deviceError(), "device busy");
    EXPECT_FALSE(rig.send.microphoneOpen());
    EXPECT_TRUE(rig.sent.empty());
}

TEST(TkivAudioSend, StopClosesTheCaptureBeforeTheChainGoesAndSendsNothingAfterwards) {
    SendRig rig;
    rig.mic.chunkInFlightAtStop = true;
    rig.send.start(7, "seven", 8000, 0x0100007F);
    rig.mic.speak(toneChunk(8000));
    ASSERT_EQ(rig.sent.size(), 1u);
    rig.send.stop();
    // The chunk the device was delivering while stop came reached a live chain, which no
    // longer sends.
    EXPECT_EQ(rig.sent.size(), 1u);
    // The device is told to stop before it is destroyed, and both happen within stop() rather than
    // when the rig goes away.
    EXPECT_EQ(rig.mic.log, (std::vector<std::string>{"start 1", "stop 1", "destroyed 1"}));
    EXPECT_FALSE(rig.send.running());
    // A packet did go out earlier, so stop() has to reset this.
    EXPECT_FALSE(rig.send.hasSent());
}

}  // namespace
}  // namespace kiv
