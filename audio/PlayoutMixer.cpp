#include "audio/PlayoutMixer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <vector>

namespace kiv {

namespace {

// Half a second of room PCM: the cache hands over a whole 100 ms chunk at a time, and the
// output device pulls in blocks of its own size, so a few chunks absorb the two rhythms.
constexpr std::size_t kRingSamples = 8192;
static_assert((kRingSamples & (kRingSamples - 1)) == 0, "the ring's index wraps by a mask");

// Volumes as 14-bit fixed point: 100 % is exactly 1 << 14, so full volume passes a stream
// unchanged, and 200 % of a full-scale sample still fits an int32 product.
constexpr int kGainShift = 14;
constexpr int gainForPercent(int percent) {
    return percent * (1 << kGainShift) / 100;
}

class MixedSource;

struct MixerCore {
    std::mutex mutex;
    std::vector<MixedSource*> sources;  // guarded by mutex
};

}  // namespace

struct PlayoutMixer::State : MixerCore {};

namespace {

// One producer (the thread that pushes) and one consumer (the thread that mixes) share the ring
// without a lock; the mixer's mutex only keeps a source alive while it is being mixed.
class MixedSource final : public PlayoutSource {
public:
    explicit MixedSource(std::shared_ptr<MixerCore> state) : state_(std::move(state)) {}

    ~MixedSource() override {
        const std::lock_guard lock(state_->mutex);
        auto& sources = state_->sources;
        sources.erase(std::remove(sources.begin(), sources.end(), this), sources.end());
    }

    void push(std::span<const std::int16_t> pcm) override {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        const std::size_t tail = tail_.load(std::memory_order_acquire);
        const std::size_t room = kRingSamples - (head - tail);
        const std::size_t n = std::min(room, pcm.size());
        const std::size_t to = head & (kRingSamples - 1);
        const std::size_t first = std::min(n, kRingSamples - to);
        std::copy_n(pcm.begin(), first, ring_.begin() + static_cast<std::ptrdiff_t>(to));
        std::copy_n(pcm.begin() + static_cast<std::ptrdiff_t>(first), n - first, ring_.begin());
        head_.store(head + n, std::memory_order_release);
        if (n < pcm.size()) overflows_.fetch_add(1, std::memory_order_relaxed);
    }

    void setVolume(int percent) override {
        gain_.store(gainForPercent(std::clamp(percent, 0, 200)), std::memory_order_relaxed);
    }

    void setReserve(std::size_t samples) override {
        reserve_.store(std::min(samples, kRingSamples / 2), std::memory_order_relaxed);
    }

    std::uint64_t underruns() const override { return underruns_.load(std::memory_order_relaxed); }
    std::uint64_t overflows() const override { return overflows_.load(std::memory_order_relaxed); }

    // Adds up to `sum.size()` samples to `sum`; on the mixing thread, with the mixer's lock held.
    void addTo(std::span<std::int32_t> sum) {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        const std::size_t head = head_.load(std::memory_order_acquire);
        const std::size_t buffered = head - tail;
        std::size_t lead = 0;  // silence in front of the samples in this piece
        if (!playing_) {
            if (buffered == 0) return;
            const std::size_t reserve = reserve_.load(std::memory_order_relaxed);
            if (!leading_) {
                leading_ = true;
                leadLeft_ = reserve;
            }
            lead = std::min(leadLeft_, sum.size());
            leadLeft_ -= lead;
            // A stream that trickles in gives no bursts of a few samples between silences.
            if (leadLeft_ > 0 || buffered < reserve) return;
            playing_ = true;
            leading_ = false;
        }
        const std::span<std::int32_t> to = sum.subspan(lead);
        const std::size_t n = std::min(buffered, to.size());
        if (n < to.size()) {
            // One gap is one underrun: the stream then waits for its reserve again, silent, and
            // is not counted again until it has played.
            underruns_.fetch_add(1, std::memory_order_relaxed);
            playing_ = false;
        }
        const std::int32_t gain = gain_.load(std::memory_order_relaxed);
        // In at most two runs, either side of the ring's end, so that each loop vectorises.
        const std::size_t from = tail & (kRingSamples - 1);
        const std::size_t first = std::min(n, kRingSamples - from);
        for (std::size_t i = 0; i < first; ++i) to[i] += (ring_[from + i] * gain) >> kGainShift;
        for (std::size_t i = first; i < n; ++i) to[i] += (ring_[i - first] * gain) >> kGainShift;
        tail_.store(tail + n, std::memory_order_release);
    }

private:
    std::shared_ptr<MixerCore> state_;
    std::array<std::int16_t, kRingSamples> ring_{};
    std::atomic<std::size_t> head_{0};  // samples ever pushed; written by the producer only
    std::atomic<std::size_t> tail_{0};  // samples ever mixed; written by the consumer only
    std::atomic<std::int32_t> gain_{gainForPercent(100)};
    std::atomic<std::size_t> reserve_{PlayoutMixer::kReserveSamples};
    std::atomic<std::uint64_t> underruns_{0};
    std::atomic<std::uint64_t> overflows_{0};
    // Mixing thread only. Not playing: waiting for the reserve, after the start or a gap; the
    // lead is the silence still to give once samples have come.
    bool playing_ = false;
    bool leading_ = false;
    std::size_t leadLeft_ = 0;
};

}  // namespace

PlayoutMixer::PlayoutMixer() : state_(std::make_shared<State>()) {}

PlayoutMixer::~PlayoutMixer() = default;

std::shared_ptr<PlayoutSource> PlayoutMixer::addSource() {
    auto source = std::make_shared<MixedSource>(state_);
    const std::lock_guard lock(state_->mutex);
    state_->sources.push_back(source.get());
    return source;
}

void PlayoutMixer::mix(std::span<std::int16_t> out) {
    // The sum is built in pieces on the stack, so a block of any size mixes without allocating.
    constexpr std::size_t kPiece = 512;
    std::array<std::int32_t, kPiece> sum;
    const std::lock_guard lock(state_->mutex);
    for (std::size_t done = 0; done < out.size(); done += kPiece) {
        const std::size_t n = std::min(kPiece, out.size() - done);
        const std::span<std::int32_t> piece(sum.data(), n);
        std::fill(piece.begin(), piece.end(), 0);
        for (MixedSource* source : state_->sources) source->addTo(piece);
        for (std::size_t i = 0; i < n; ++i)
            out[done + i] = static_cast<std::int16_t>(std::clamp(piece[i], -32768, 32767));
    }
}

}  // namespace kiv
