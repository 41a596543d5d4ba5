/*
 * Sends the bot's own stream in one room and decodes the members it watches. Sending needs a
 * source from publish() and a grant from startSender(), in either order: whichever comes second
 * starts it. stopSender() drops the grant but keeps the source, so the next grant sends again.
 * Watching needs a mic slot filled by startReceiver() and ends with unwatch() or stopReceiver();
 * the report timer runs only while somebody is watched.
 */
#include "bot/BotMedia.h"

#include <unistd.h>

#include <cmath>
#include <numbers>

#include "audio/WavFile.h"
#include "foundation/TextUtils.h"

namespace kiv::bot {
namespace {

// A second of a 440 Hz tone, looped by the input.
void writeTone(const std::filesystem::path& path) {
    PcmSound tone{16000, 1, {}};
    // 16000 samples at 16000 a second hold exactly 440 whole periods, so the loop joins without a
    // jump. The peak of 8000 is about a quarter of the 16-bit range.
    for (int i = 0; i < 16000; ++i)
        tone.samples.push_back(static_cast<std::int16_t>(
            std::lround(8000 * std::sin(2 * std::numbers::pi * 440.0 * i / 16000))));
    writeWav(path.string(), tone);
}

}  // namespace

BotMedia::BotMedia(EventLoop& loop, std::int32_t roomId, std::int32_t ownId,
                   std::string scrambleKey, std::function<std::int32_t()> loginKey, JsonSink sink)
    : loop_(loop),
      roomId_(roomId),
      ownId_(ownId),
      scrambleKey_(std::move(scrambleKey)),
      loginKey_(std::move(loginKey)),
      sink_(std::move(sink)),
      reportTimer_(loop, [this] { report(); }) {
    reportTimer_.setInterval(kReportIntervalMs);
}

BotMedia::~BotMedia() {
    // Not through unwatch(), which would erase from the map while this loop walks it.
    for (auto& [id, watched] : watched_) stopWatching(watched);
    if (sender_) sender_->stop();
    sender_.reset();
    // Removed after the sender that plays it is gone. The error_code overload keeps a failed
    // removal from throwing out of the destructor.
    if (!tonePath_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(tonePath_, ignored);
    }
}

JsonLine BotMedia::event(std::string_view name) const {
    JsonLine line(name);
    line.field("room", roomId_);
    return line;
}

void BotMedia::publish(PublishSource source) {
    publish_ = std::move(source);
    // While a stream runs, the new source is only stored and waits for the next grant.
    if (granted_ && !sender_) startSending();
}

bool BotMedia::watch(std::int32_t memberId, std::string audioOut) {
    for (const auto& mic : mics_) {
        if (!mic || mic->memberId != memberId) continue;
        // Watching a member again starts over: the old channel and sound file are closed first,
        // and the picture count begins at zero.
        unwatch(memberId);
        Watched& watched = watched_[memberId];
        watched.audioOut = std::move(audioOut);
        startWatching(watched, *mic);
        return true;
    }
    return false;
}

bool BotMedia::unwatch(std::int32_t memberId) {
    const auto it = watched_.find(memberId);
    if (it == watched_.end()) return false;
    stopWatching(it->second);
    watched_.erase(it);
    if (watched_.empty()) reportTimer_.stop();
    return true;
}

void BotMedia::startReceiver(int mic, const ReceiverStart& start) {
    if (mic < 0 || mic >= static_cast<int>(mics_.size())) return;
    mics_[mic] = start;
    // Slots count from 0, events from 1: slot 0 is reported as mic 1.
    sink_(event("micTaken")
              .field("mic", mic + 1)
              .field("id", start.memberId)
              .field("nickname", start.nickname));
}

void BotMedia::stopReceiver(int mic) {
    // A slot already free is ignored, so a repeated stop writes no second micFreed.
    if (mic < 0 || mic >= static_cast<int>(mics_.size()) || !mics_[mic]) return;
    const std::int32_t memberId = mics_[mic]->memberId;
    mics_[mic].reset();
    // A member forced off is no longer watched: his stream is gone.
    if (unwatch(memberId)) sink_(event("unwatched").field("id", memberId));
    sink_(event("micFreed").field("mic", mic + 1).field("id", memberId));
}

void BotMedia::queueChanged(std::span<const std::int32_t> queue) {
    std::string json = "[";
    for (const std::int32_t id : queue) {
        // A size above 1 means an ID is already there: no IDs give [], 7 and 9 give [7,9].
        if (json.size() > 1) json += ',';
        json += std::to_string(id);
    }
    sink_(event("micQueue").rawField("queue", json + "]"));
}

void BotMedia::startSender(const SenderStart& start) {
    granted_ = start;
    sink_(event("sendGranted")
              .field("server",
                     addressToText(start.mediaAddress) + ":" + std::to_string(start.mediaPort)));
    if (publish_ && !sender_) startSending();
}

void BotMedia::stopSender() {
    // Noted before the reset, so the hook at the end runs once per ended grant and finds grant and
    // sender already cleared.
    const bool wasGranted = granted_.has_value();
    granted_.reset();
    if (sender_) {
        sender_->stop();
        sender_.reset();
        sink_(event("publishStopped"));
    }
    if (wasGranted && onSendEnded_) onSendEnded_();
}

// Reads publish_ and granted_ unchecked; both callers make sure they are set.
void BotMedia::startSending() {
    std::string audio = publish_->audioFile;
    if (audio.empty()) {
        if (tonePath_.empty()) {
            // Process and room id keep bots and rooms from sharing a file. It is written once and
            // reused by later streams.
            tonePath_ = std::filesystem::temp_directory_path() /
                        ("kivbot-tone-" + std::to_string(::getpid()) + "-" +
                         std::to_string(roomId_) + ".wav");
            writeTone(tonePath_);
        }
        audio = tonePath_.string();
    }
    sender_ = std::make_unique<TkivAVSend>(
        loop_, scrambleKey_, [audio] { return std::make_unique<WavFileInput>(audio, true); });
    sender_->setVideoMode(static_cast<std::uint8_t>(granted_->videoMode));
    sender_->setCaptureFrameRate(granted_->captureFrameRate);
    sender_->setCompressFrameRate(granted_->compressFrameRate);
    auto& form = sender_->video().captureForm();
    const std::filesystem::path videoFile = publish_->videoFile;
    if (!videoFile.empty()) form.setVideoFile(videoFile);
    form.refreshDevices();
    const std::string wanted = videoFile.empty() ? "Test pattern" : videoFile.filename().string();
    // Stays -1 when no device has the wanted name; among several, the last one wins. A file given
    // as clips/a.avi is looked for as a.avi.
    std::int32_t device = -1;
    for (std::int32_t i = 0; i < form.deviceCount(); ++i)
        if (form.devices()[i].name == wanted) device = i;
    sender_->start(ownId_, std::to_string(ownId_), loginKey_(), device, granted_->mediaPort,
                   granted_->mediaAddress);
    sink_(event("publishing")
              .field("server", addressToText(granted_->mediaAddress) + ":" +
                                   std::to_string(granted_->mediaPort)));
}

void BotMedia::startWatching(Watched& watched, const ReceiverStart& start) {
    // Panel and mixer come first because the channel is built on both.
    watched.panel = std::make_unique<HeadlessVideoPanel>(loop_);
    // Without a file nobody pulls the mix: the level still shows on the panel.
    watched.mixer = std::make_unique<PlayoutMixer>();
    if (!watched.audioOut.empty()) {
        watched.output = std::make_unique<WavFileOutput>(watched.audioOut);
        std::string error;
        // A failed start costs only the sound file: a warning is written and the member is watched
        // all the same.
        if (!watched.output->start(
                [mixer = watched.mixer.get()](std::span<std::int16_t> out) { mixer->mix(out); },
                error)) {
            sink_(event("warning").field("message", "audio out: " + error));
            watched.output.reset();
        }
    }
    watched.channel = std::make_unique<AVReceiveChannel>(
        loop_, *watched.panel, scrambleKey_,
        [mixer = watched.mixer.get()] { return mixer->addSource(); });
    watched.channel->init("", InMicType::PubMic);
    watched.channel->start(start.memberId, start.nickname, loginKey_(), start.mediaPort,
                           start.mediaAddress, {}, false);
    sink_(event("watching").field("id", start.memberId));
    if (!reportTimer_.isActive()) reportTimer_.start();
}

void BotMedia::stopWatching(Watched& watched) {
    // The receive thread goes before what it feeds, the file after the last sound.
    if (watched.channel) watched.channel->stop();
    if (watched.output) watched.output->stop();
    // The order is spelled out because Watched, destroyed by itself, would drop the mixer before
    // the channel that uses it.
    watched.channel.reset();
    watched.output.reset();
    watched.mixer.reset();
    watched.panel.reset();
}

void BotMedia::report() {
    for (auto& [id, watched] : watched_) {
        // The panel keeps a running total, so 250 now after 225 at the last report gives 25
        // frames.
        const std::uint64_t pictures = watched.panel->pictures();
        sink_(event("media")
                  .field("id", id)
                  .field("frames", static_cast<std::int32_t>(pictures - watched.reportedPictures))
                  .field("audioLevel", watched.panel->volume()));
        watched.reportedPictures = pictures;
    }
}

}  // namespace kiv::bot
