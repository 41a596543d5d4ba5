#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/WireRecord.h"
#include "tests/foundation/TempFolder.h"

namespace kiv {

// An emoticon folder holding one group of the given ids, each with a one-pixel still
// bitmap and a placeholder animated picture, for tests that need a loaded catalogue.
class EmotionFolderForTests {
public:
    explicit EmotionFolderForTests(const std::vector<std::string>& ids) {
        std::string faces;
        for (const std::string& id : ids) {
            folder_.writeFile(id + ".gif", "GIF89a");
            folder_.writeFile(id + ".bmp", tinyBitmap());
            faces += "<FACE id=\"" + id + "\" tip=\"tip\"><FILEORG>" + id +
                     ".gif</FILEORG><FILEFIXED>" + id + ".bmp</FILEFIXED></FACE>";
        }
        folder_.writeFile("Face.xml",
                          "<?xml version=\"1.0\"?><FACESETTING><CUSTOMFACEGROUP "
                          "name=\"g\">" +
                              faces + "</CUSTOMFACEGROUP></FACESETTING>");
    }

    std::string path() const { return folder_.path().string() + "/"; }

private:
    static std::string tinyBitmap() {
        std::array<std::uint8_t, 58> bytes{};
        RecordWriter writer(bytes);
        writer.putU8(0, 'B');
        writer.putU8(1, 'M');
        writer.putU32(2, bytes.size());
        writer.putU32(10, 54);
        writer.putU32(14, 40);
        writer.putI32(18, 1);
        writer.putI32(22, 1);
        writer.putU16(26, 1);
        writer.putU16(28, 24);
        return std::string(bytes.begin(), bytes.end());
    }

    TempFolder folder_;
};

}  // namespace kiv
