/*
 * Both devices do their file checks in start(), on the caller's thread, so that a bad path is
 * reported at once, and then move samples in run() on a thread of their own. The caller and that
 * thread share stopping_ and finished_ under mutex_; wake_ signals a stop to the pacing wait in
 * run(), and a stop or the end of the work to waitFinished(). A thread that has run out stays
 * joinable, so a device can start again only after stop().
 */
#include "audio/WavFileDevice.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <exception>
#include <stdexcept>

#include "audio/WavFile.h"

namespace kiv {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kChunkTime = std::chrono::milliseconds(100);
constexpr auto kBlockTime = std::chrono::milliseconds(20);

}  // namespace

WavFileInput::WavFileInput(std::string path, bool loop, FilePacing pacing)
    : path_(std::move(path)), loop_(loop), pacing_(pacing) {}

WavFileInput::~WavFileInput() {
    stop();
}

bool WavFileInput::start(ChunkHandler onChunk, std::string& error) {
    if (thread_.joinable()) {
        error = path_ + ": capture has already started";
        return false;
    }
    try {
        samples_ = toRoomPcm(readWav(path_)).samples;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    // With loop_ set, run() would never leave its copy loop on an empty file, because filled would
    // not grow.
    if (samples_.empty()) {
        error = path_ + ": no samples to capture";
        return false;
    }
    {
        const std::lock_guard lock(mutex_);
        stopping_ = false;
        finished_ = false;
    }
    thread_ = std::thread([this, onChunk = std::move(onChunk)] { run(onChunk); });
    return true;
}

// Joins the device's thread, so it must not be called from the chunk handler, which runs there.
// Once it returns, no more chunks are delivered.
void WavFileInput::stop() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

bool WavFileInput::finished() const {
    const std::lock_guard lock(mutex_);
    return finished_;
}

void WavFileInput::waitFinished() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return finished_ || stopping_; });
}

void WavFileInput::run(ChunkHandler onChunk) {
    std::array<std::int16_t, room_codec::kChunkSamples> chunk;
    std::size_t position = 0;
    // Each chunk is due when its last sample would have been spoken; the deadlines come from
    // one start time, so a slow handler does not make the file drift.
    auto due = Clock::now();
    for (;;) {
        std::size_t filled = 0;
        // One chunk may take several pieces. With chunks of 1600 samples, a looped file of 500 is
        // copied round more than three times per chunk; without the loop, 4000 samples give two
        // full chunks and a third with 800 samples and 800 zeros.
        while (filled < chunk.size()) {
            if (position == samples_.size()) {
                if (!loop_) break;
                position = 0;
            }
            const std::size_t n = std::min(chunk.size() - filled, samples_.size() - position);
            std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(position), n,
                        chunk.begin() + static_cast<std::ptrdiff_t>(filled));
            filled += n;
            position += n;
        }
        std::fill(chunk.begin() + static_cast<std::ptrdiff_t>(filled), chunk.end(), 0);
        {
            std::unique_lock lock(mutex_);
            if (pacing_ == FilePacing::RealTime) {
                // The deadline moves before the wait, so the first chunk comes 100 ms after the
                // start. A deadline that has already passed ends the wait at once, which lets a
                // late device catch up.
                due += kChunkTime;
                wake_.wait_until(lock, due, [this] { return stopping_; });
            }
            if (stopping_) return;
        }
        onChunk(chunk);
        // Tested right after the delivery, so a file that exactly fills its last chunk is not
        // followed by one of pure silence.
        if (!loop_ && position == samples_.size()) {
            {
                const std::lock_guard lock(mutex_);
                finished_ = true;
            }
            wake_.notify_all();
            return;
        }
    }
}

struct WavFileOutput::File {
    SNDFILE* handle = nullptr;
    ~File() {
        if (handle != nullptr) sf_close(handle);
    }
};

WavFileOutput::WavFileOutput(std::string path)
    : path_(std::move(path)), pacing_(FilePacing::RealTime), limitSamples_(0) {}

WavFileOutput::WavFileOutput(std::string path, std::size_t samples)
    : path_(std::move(path)), pacing_(FilePacing::Unpaced), limitSamples_(samples) {}

WavFileOutput::~WavFileOutput() {
    stop();
}

bool WavFileOutput::start(FillHandler fill, std::string& error) {
    if (thread_.joinable()) {
        error = path_ + ": play-out has already started";
        return false;
    }
    SF_INFO info{};
    info.samplerate = room_codec::kSampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    auto file = std::make_unique<File>();
    file->handle = sf_open(path_.c_str(), SFM_WRITE, &info);
    if (file->handle == nullptr) {
        error = "cannot write " + path_ + ": " + sf_strerror(nullptr);
        return false;
    }
    file_ = std::move(file);
    {
        const std::lock_guard lock(mutex_);
        stopping_ = false;
        finished_ = false;
        writeError_.clear();
    }
    thread_ = std::thread([this, fill = std::move(fill)] { run(fill); });
    return true;
}

// The file is closed once this returns. waitFinished() can come back sooner after a stop, since it
// also wakes on stopping_.
void WavFileOutput::stop() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

bool WavFileOutput::finished() const {
    const std::lock_guard lock(mutex_);
    return finished_;
}

void WavFileOutput::waitFinished() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return finished_ || stopping_; });
}

std::string WavFileOutput::writeError() const {
    const std::lock_guard lock(mutex_);
    return writeError_;
}

void WavFileOutput::run(FillHandler fill) {
    std::array<std::int16_t, kBlockSamples> block;
    std::size_t written = 0;
    std::string failure;
    auto due = Clock::now();
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (pacing_ == FilePacing::RealTime) {
                // Here the deadline moves after the wait, so the first block is pulled at once and
                // the second 20 ms later.
                wake_.wait_until(lock, due, [this] { return stopping_; });
                due += kBlockTime;
            }
            if (stopping_) break;
        }
        std::size_t n = block.size();
        // written never passes limitSamples_, so the subtraction cannot wrap. A limit of 800 gives
        // blocks of 320, 320 and 160 samples, then n is 0 and the loop ends.
        if (pacing_ == FilePacing::Unpaced) n = std::min(n, limitSamples_ - written);
        if (n == 0) break;
        // Whatever fill leaves unwritten goes out as silence, not as samples of the previous
        // block.
        std::fill(block.begin(), block.end(), 0);
        fill(std::span<std::int16_t>(block.data(), n));
        const auto frames = static_cast<sf_count_t>(n);
        if (sf_writef_short(file_->handle, block.data(), frames) != frames) {
            failure = "cannot write " + path_ + ": " + sf_strerror(file_->handle);
            break;
        }
        written += n;
    }
    // Closing completes the header, so the file is whole as soon as the device is done with it.
    file_.reset();
    {
        // Set after the file is closed, so whoever sees finished_ finds a complete file.
        const std::lock_guard lock(mutex_);
        finished_ = true;
        writeError_ = failure;
    }
    wake_.notify_all();
}

}  // namespace kiv
