/*
 * Loads and stores 16-bit PCM as WAV files and reduces a sound to 16 kHz mono. The functions share
 * no state and pass whole sounds as PcmSound, so what readWav returns can go straight into
 * toRoomPcm, and that result into writeWav.
 */
#include "audio/WavFile.h"

#include <sndfile.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <memory>
#include <stdexcept>

namespace kiv {

namespace {

struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

}  // namespace

PcmSound readWav(const std::string& path) {
    SF_INFO info{};
    SndfilePtr file(sf_open(path.c_str(), SFM_READ, &info));
    // A failed open leaves no handle, so the error text is asked for with a null one.
    if (!file) throw std::runtime_error("cannot read " + path + ": " + sf_strerror(nullptr));
    if (info.channels < 1 || info.samplerate < 1)
        throw std::runtime_error(path + ": no sound in the file");
    PcmSound sound;
    sound.sampleRate = info.samplerate;
    sound.channels = info.channels;
    sound.samples.resize(static_cast<std::size_t>(info.frames) * info.channels);
    const sf_count_t got = sf_readf_short(file.get(), sound.samples.data(), info.frames);
    // The read may give fewer frames than the header promised: 990 stereo frames out of 1000 leave
    // 1980 samples, not 2000.
    sound.samples.resize(static_cast<std::size_t>(got) * info.channels);
    return sound;
}

void writeWav(const std::string& path, const PcmSound& sound) {
    SF_INFO info{};
    info.samplerate = sound.sampleRate;
    info.channels = sound.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SndfilePtr file(sf_open(path.c_str(), SFM_WRITE, &info));
    if (!file) throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    // Only whole frames count: five stereo samples make two frames, and the fifth is not written.
    const auto frames = static_cast<sf_count_t>(sound.frames());
    if (sf_writef_short(file.get(), sound.samples.data(), frames) != frames)
        throw std::runtime_error("cannot write " + path + ": " + sf_strerror(file.get()));
}

PcmSound toRoomPcm(const PcmSound& sound) {
    constexpr int kRate = 16000;
    PcmSound mono;
    mono.sampleRate = sound.sampleRate;
    mono.channels = 1;
    mono.samples.resize(sound.frames());
    for (std::size_t i = 0; i < mono.samples.size(); ++i) {
        // The sum needs more than 16 bits: 30000 and 20000 make 50000 before they average to
        // 25000. A sound with no channels has no frames, so the division is never reached.
        int sum = 0;
        for (int c = 0; c < sound.channels; ++c) sum += sound.samples[i * sound.channels + c];
        mono.samples[i] = static_cast<std::int16_t>(sum / sound.channels);
    }
    if (sound.sampleRate == kRate) return mono;

    AVChannelLayout layout = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* swr = nullptr;
    if (swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_S16, kRate, &layout, AV_SAMPLE_FMT_S16,
                            sound.sampleRate, 0, nullptr) < 0 ||
        swr_init(swr) < 0) {
        swr_free(&swr);
        throw std::runtime_error("cannot convert " + std::to_string(sound.sampleRate) +
                                 " Hz to 16000 Hz");
    }
    PcmSound out;
    out.sampleRate = kRate;
    out.channels = 1;
    const int capacity = swr_get_out_samples(swr, static_cast<int>(mono.samples.size())) + 64;
    out.samples.resize(static_cast<std::size_t>(capacity));
    // Taken after the resize, which may move the buffer.
    auto* dst = reinterpret_cast<std::uint8_t*>(out.samples.data());
    const auto* src = reinterpret_cast<const std::uint8_t*>(mono.samples.data());
    int got = swr_convert(swr, &dst, capacity, &src, static_cast<int>(mono.samples.size()));
    if (got >= 0) {
        // The converter holds back a filter's length of samples until it is flushed.
        auto* tail = dst + got * 2;
        // A null input flushes the converter. The tail is a byte pointer, so it stands two bytes
        // further for each mono sample already written.
        const int more = swr_convert(swr, &tail, capacity - got, nullptr, 0);
        // A failed flush puts its negative code in place of the count, so the context is freed
        // first and the check below then throws.
        got = more < 0 ? more : got + more;
    }
    swr_free(&swr);
    if (got < 0) throw std::runtime_error("sample rate conversion failed");
    out.samples.resize(static_cast<std::size_t>(got));
    return out;
}

}  // namespace kiv
