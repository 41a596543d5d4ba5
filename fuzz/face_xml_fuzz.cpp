#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "chat/Emotion.h"

namespace {

// A folder with one still and one animated picture, so that faces naming them are kept and
// their codes are converted.
const std::string& pictureFolder() {
    static const std::string folder = [] {
        std::string name = (std::filesystem::temp_directory_path() / "kiv_fuzz_XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) __builtin_trap();
        const char bitmap[58] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  40,
                                 0,   0,   0,  1, 0, 0, 0, 1, 0, 0, 0,  1, 0, 24, 0};
        std::ofstream(name + "/a.bmp", std::ios::binary).write(bitmap, sizeof bitmap);
        std::ofstream(name + "/a.gif", std::ios::binary) << "GIF89a";
        return name + "/";
    }();
    return folder;
}

}  // namespace

// The input is Face.xml; the loaded catalogue then converts the input both ways.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const kiv::TEmotion emotion(pictureFolder(), input);
    std::size_t faces = 0;
    for (const kiv::TEmotionGroup& group : emotion.groups()) {
        if (group.firstImage != static_cast<std::int32_t>(faces)) __builtin_trap();
        for (const kiv::TEmotionInfo& face : group.faces) {
            if (face.id.size() > kiv::TEmotion::kIdBytes) __builtin_trap();
            if (emotion.findEmotion(face.id) == nullptr) __builtin_trap();
        }
        faces += group.faces.size();
    }
    if (faces != emotion.images().size()) __builtin_trap();
    emotion.codesFromImages(emotion.replaceEmotionCodes(input));
    emotion.codesFromImages(input);
    return 0;
}
