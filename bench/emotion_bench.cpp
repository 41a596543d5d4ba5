/*
 * Times kiv::TEmotion on a throwaway folder of 100 emoticons: turning the codes in a chat line
 * into markup, passing over a line without codes, turning markup back, and loading the catalogue.
 * Each benchmark builds its own Catalogue, which writes Face.xml and the pictures, and passes the
 * folder to TEmotion. Three of them construct the TEmotion before the timed loop; the load
 * benchmark constructs one per iteration. Where both are locals, the Catalogue is declared first
 * and destroyed last, so the folder exists as long as the TEmotion does.
 */
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "chat/Emotion.h"

namespace {

// A catalogue of 100 emoticons in a temporary folder, as large as a deployment's.
class Catalogue {
public:
    Catalogue() {
        std::string name = (std::filesystem::temp_directory_path() / "kiv_bench_XXXXXX").string();
        // mkdtemp overwrites the six X characters in name with the suffix it chose, so it needs
        // the string's writable buffer.
        if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        folder_ = name + "/";
        // Only the first 30 of the 58 bytes are listed; the language sets the rest to zero.
        const char bitmap[58] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  40,
                                 0,   0,   0,  1, 0, 0, 0, 1, 0, 0, 0,  1, 0, 24, 0};
        std::string xml = "<?xml version=\"1.0\"?><FACESETTING><CUSTOMFACEGROUP name=\"g\">";
        for (int i = 0; i < 100; ++i) {
            const std::string id = this->id(i);
            std::ofstream(folder_ + id + ".bmp", std::ios::binary).write(bitmap, sizeof bitmap);
            std::ofstream(folder_ + id + ".gif", std::ios::binary) << "GIF89a";
            xml += "<FACE id=\"" + id + "\" tip=\"t\"><FILEORG>" + id +
                   ".gif</FILEORG><FILEFIXED>" + id + ".bmp</FILEFIXED></FACE>";
        }
        xml += "</CUSTOMFACEGROUP></FACESETTING>";
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete before a TEmotion reads it.
        std::ofstream(folder_ + "Face.xml") << xml;
    }
    ~Catalogue() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    static std::string id(int i) {
        const std::string n = std::to_string(i);
        // Pads the number to 28 digits, so an id has 32 characters: id(42) is FACE, 26 zeros and
        // 42.
        return "FACE" + std::string(28 - n.size(), '0') + n;
    }
    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
};

// A chat line of about 80 characters with three emoticons, one of them twice.
std::string chatLine() {
    return "今天天气真好{" + Catalogue::id(3) + "}大家一起去公园玩吧{" + Catalogue::id(42) +
           "}好不好{" + Catalogue::id(3) + "}还有{" + Catalogue::id(99) + "}";
}

void BM_ReplaceEmotionCodes(benchmark::State& state) {
    const Catalogue catalogue;
    const kiv::TEmotion emotion(catalogue.folder());
    const std::string line = chatLine();
    for (auto _ : state) benchmark::DoNotOptimize(emotion.replaceEmotionCodes(line));
}
BENCHMARK(BM_ReplaceEmotionCodes)->Unit(benchmark::kMicrosecond);

void BM_ReplaceEmotionCodesPlainText(benchmark::State& state) {
    const Catalogue catalogue;
    const kiv::TEmotion emotion(catalogue.folder());
    const std::string line = "今天天气真好大家一起去公园玩吧好不好还有 {braces} but no codes";
    for (auto _ : state) benchmark::DoNotOptimize(emotion.replaceEmotionCodes(line));
}
BENCHMARK(BM_ReplaceEmotionCodesPlainText)->Unit(benchmark::kMicrosecond);

void BM_CodesFromImages(benchmark::State& state) {
    const Catalogue catalogue;
    const kiv::TEmotion emotion(catalogue.folder());
    const std::string markup = emotion.replaceEmotionCodes(chatLine());
    for (auto _ : state) benchmark::DoNotOptimize(emotion.codesFromImages(markup));
}
BENCHMARK(BM_CodesFromImages)->Unit(benchmark::kMicrosecond);

void BM_LoadFaceXml(benchmark::State& state) {
    const Catalogue catalogue;
    // The temporary TEmotion lives until the end of the full expression, so its construction,
    // images() and its destruction are all timed.
    for (auto _ : state) benchmark::DoNotOptimize(kiv::TEmotion(catalogue.folder()).images());
}
BENCHMARK(BM_LoadFaceXml)->Unit(benchmark::kMicrosecond);

}  // namespace
