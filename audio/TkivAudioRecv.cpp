/*
 * Carries a packet from packetIn through the jitter cache to play, which drops late chunks,
 * settles the delay and hands the rest to the decoding chain. start builds the chain before it
 * publishes the cache, and stop takes them down the other way round, since the cache's output
 * plays into the chain. Besides the atomic active_, what packetIn shares with the loop's thread is
 * covered by packetMutex_: the cache pointer, the adaptive delay, the low-latency flag and the
 * counters.
 */
#include "audio/TkivAudioRecv.h"

#include "audio/AudioLevel.h"
#include "audio/PlayoutMixer.h"
#include "audio/RoomCodec.h"
#include "audio/TAudioCache.h"
#include "audio/TAudioReceive.h"
#include "protocol/MediaMessages.h"

namespace kiv {

namespace {
constexpr std::int32_t kChunkMs = 100;
}

TkivAudioRecv::TkivAudioRecv(EventLoop& loop, SourceFactory sources)
    : loop_(loop), sources_(std::move(sources)) {}

TkivAudioRecv::~TkivAudioRecv() {
    stop();
}

void TkivAudioRecv::start(std::int32_t userId, std::string nickname, std::uint16_t serverPort,
                          std::uint32_t serverAddress, bool local) {
    stop();
    userId_ = userId;
    nickname_ = std::move(nickname);
    serverPort_ = serverPort;
    serverAddress_ = serverAddress;
    local_ = local;
    levelTimer_ = std::make_unique<Timer>(loop_, [this] { onLevelTimer(); });
    levelTimer_->setInterval(kLevelIntervalMs);
    levelTimer_->start();

    std::shared_ptr<PlayoutSource> source;
    if (sources_) {
        try {
            source = sources_();
        } catch (const std::exception&) {
            // No stream in the mix: this member is not heard, the others are.
        }
    }
    chain_ = std::make_unique<TAudioReceive>(std::move(source));
    // A stamp left from the previous run would make a new run with lower stamps look late.
    lastPlayed_.reset();
    applyReserve();

    auto cache = std::make_unique<TAudioCache>(loop_);
    maxCacheTick_ = kDefaultCacheMs;
    cache->setDelay(maxCacheTick_);
    cache->setOutput([this](std::span<const std::uint8_t> packet) { play(packet); });
    cache->start();
    {
        std::lock_guard lock(packetMutex_);
        cache_ = std::move(cache);
        adaptive_.reset();
        counters_ = {};
        queued_.reset();
    }
    // Until active_ is set, arriving packets are refused, even though the cache is already in
    // place.
    started_ = true;
    active_ = true;
}

void TkivAudioRecv::stop() {
    active_ = false;
    started_ = false;
    levelTimer_.reset();
    std::unique_ptr<TAudioCache> cache;
    {
        // Under the lock, packetIn either finishes its add first or finds no cache afterwards; the
        // cache is then stopped and freed with the lock released.
        std::lock_guard lock(packetMutex_);
        cache = std::move(cache_);
    }
    if (cache) cache->stop();
    cache.reset();
    chain_.reset();
    hasAudioData_ = false;
}

void TkivAudioRecv::unmute() {
    if (started_) active_ = true;
}

void TkivAudioRecv::packetIn(std::span<const std::uint8_t> packet) {
    std::lock_guard lock(packetMutex_);
    const std::optional<AudioPacket> audio = readAudioPacket(packet);
    // The add comes last, so the cache is offered only packets that parsed while the receiver was
    // active; a negative result counts as a refusal too.
    if (!active_ || !cache_ || !audio || cache_->add(audio->timestamp, packet) < 0) {
        ++counters_.refused;
        return;
    }
    ++counters_.accepted;
    // Only accepted packets are measured, so a refused duplicate does not count towards the
    // jitter.
    if (lowLatency_) adaptive_.observe(loop_.tick(), audio->timestamp);
}

void TkivAudioRecv::setMaxCacheTick(std::int32_t ms) {
    maxCacheTick_ = ms;
    std::lock_guard lock(packetMutex_);
    if (cache_) cache_->setDelay(ms);
}

void TkivAudioRecv::setLowLatency(bool on) {
    std::lock_guard lock(packetMutex_);
    lowLatency_ = on;
    adaptive_.reset();
    applyReserve();
}

void TkivAudioRecv::applyReserve() {
    if (PlayoutSource* out = source())
        out->setReserve(lowLatency_ ? static_cast<std::size_t>(AdaptiveDelay::kReserveMs) *
                                          room_codec::kSampleRate / 1000
                                    : PlayoutMixer::kReserveSamples);
}

void TkivAudioRecv::reportLevel(int level) {
    if (OnVolumeChange) OnVolumeChange(*this, level);
}

TkivAudioRecv::Counters TkivAudioRecv::counters() const {
    std::lock_guard lock(packetMutex_);
    return counters_;
}

PlayoutSource* TkivAudioRecv::source() const {
    return chain_ ? chain_->source() : nullptr;
}

void TkivAudioRecv::play(std::span<const std::uint8_t> packet) {
    // A muted receiver drains its cache in silence.
    if (!active_ || !chain_ || !chain_->audioActive()) return;
    const std::optional<AudioPacket> audio = readAudioPacket(packet);
    if (!audio) return;
    std::int32_t adjustMs = 0;
    {
        std::lock_guard lock(packetMutex_);
        // The decoder takes chunks in play order only; one that comes after a later one has
        // played is too late to be of use.
        if (lastPlayed_ &&
            tickDiff(static_cast<Tick>(audio->timestamp), static_cast<Tick>(*lastPlayed_)) <= 0) {
            // With 5000 played last, stamps 5000 and 4900 both end here.
            ++counters_.late;
            return;
        }
        if (lowLatency_ && cache_) {
            if (const std::optional<std::int32_t> base = cache_->baseTransit()) {
                const std::int32_t current = cache_->delay();
                const std::int32_t next = adaptive_.next(current, *base);
                cache_->setDelay(next);
                maxCacheTick_ = next;
                if (next > current) {
                    // A longer delay is filled with silence: going from 300 to 360 ms puts 60 ms
                    // before this chunk.
                    adjustMs = next - current;
                } else {
                    const Tick now = loop_.tick();
                    // With stamp 5000, base 200 and delay 300 the chunk is due at 5500. At tick
                    // 5480 with 90 ms still queued it would start at 5570; cutMs gets both times
                    // and decides how much of the chunk's start to drop.
                    const Tick due = static_cast<Tick>(audio->timestamp) +
                                     static_cast<Tick>(*base) + static_cast<Tick>(next);
                    adjustMs =
                        -AdaptiveDelay::cutMs(now + static_cast<Tick>(queued_.queuedMs(now)), due);
                }
            }
        }
    }
    // Set before decoding, so a chunk that fails to decode still makes earlier ones late.
    lastPlayed_ = audio->timestamp;
    const bool played = chain_->play(audio->data, adjustMs);
    hasAudioData_ = true;
    // What was queued is the chunk plus its adjustment: 100 + 60 = 160 ms, or 100 - 40 = 60 ms.
    if (played) queued_.pushed(loop_.tick(), static_cast<std::int32_t>(kChunkMs) + adjustMs);
    std::lock_guard lock(packetMutex_);
    ++(played ? counters_.played : counters_.undecodable);
}

void TkivAudioRecv::onLevelTimer() {
    if (local_ || !hasAudioData_ || !chain_) return;
    if (const std::optional<int> peak = chain_->meterPeak()) reportLevel(audioLevel(*peak));
}

}  // namespace kiv
