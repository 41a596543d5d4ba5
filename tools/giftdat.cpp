// giftdat: writes Gift.dat from the readable catalogue source, a tab-separated file with the
// columns id, name, category, price, unit, greeting (0 or 1), panel picture, chat picture.
// Lines starting with '#', blank lines and the header line (first field "id") are skipped.
// A field that would not fit its record field stops the tool, so that nothing is cut silently.

#include <charconv>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Gbk.h"
#include "gifts/Gift.h"

namespace {

constexpr std::size_t kColumns = 8;

// An empty field between two tabs is kept, but one after the last tab is not: "a\t\tb" gives three
// fields, "a\tb\t" gives two. A line whose last column is empty therefore reaches parseLine one
// field short and is rejected there.
std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    for (std::string field; std::getline(stream, field, '\t');) fields.push_back(field);
    return fields;
}

std::int32_t number(const std::string& field, const char* what) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // Parsing must use up the whole field: "12x" stops at the x and is refused, as are an empty
    // field, a leading space and a value beyond 32 bits.
    if (error != std::errc() || end != field.data() + field.size())
        throw std::runtime_error(std::string(what) + " is not a number: " + field);
    return value;
}

// The limit counts GBK bytes, yet the field is returned in UTF-8 as it came. Two common Chinese
// characters take 6 bytes in UTF-8 but count as 4 here.
std::string text(const std::string& field, std::size_t maxBytes, const char* what) {
    if (kiv::utf8ToGbk(field).size() > maxBytes)
        throw std::runtime_error(std::string(what) + " is longer than " + std::to_string(maxBytes) +
                                 " GBK bytes: " + field);
    return field;
}

kiv::GiftRecord parseLine(const std::string& line) {
    const std::vector<std::string> f = splitTabs(line);
    if (f.size() != kColumns)
        throw std::runtime_error("expected " + std::to_string(kColumns) + " fields, found " +
                                 std::to_string(f.size()));
    kiv::GiftRecord gift;
    gift.id = number(f[0], "id");
    gift.name = text(f[1], kiv::TGift::kNameBytes, "name");
    gift.category = text(f[2], kiv::TGift::kCategoryBytes, "category");
    gift.price = number(f[3], "price");
    gift.unit = text(f[4], kiv::TGift::kUnitBytes, "unit");
    gift.greeting = number(f[5], "greeting") != 0;
    gift.panelPicture = text(f[6], kiv::TGift::kPictureBytes, "panel picture");
    gift.chatPicture = text(f[7], kiv::TGift::kPictureBytes, "chat picture");
    return gift;
}

bool isSkipped(const std::string& line) {
    return line.empty() || line.front() == '#' || line.rfind("id\t", 0) == 0;
}

std::string records(std::istream& source) {
    std::string out;
    int lineNo = 0;
    for (std::string line; std::getline(source, line);) {
        ++lineNo;
        // Drops the CR of a CRLF file before the skip test, so that a blank line counts as empty
        // and the last field carries no stray byte.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (isSkipped(line)) continue;
        try {
            // Each record starts as a zero-filled block of the fixed size, so the output is the
            // number of kept lines times kRecordSizeBytes, in source order.
            std::string record(kiv::TGift::kRecordSizeBytes, '\0');
            kiv::TGift::writeRecord(
                parseLine(line),
                std::span(reinterpret_cast<std::uint8_t*>(record.data()), record.size()));
            out += record;
        } catch (const std::exception& e) {
            // Adds the line number, which counts skipped lines too and so matches what an editor
            // shows.
            throw std::runtime_error("line " + std::to_string(lineNo) + ": " + e.what());
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: giftdat <gifts.tsv> <Gift.dat>\n";
        return 2;
    }
    std::ifstream source(argv[1]);
    if (!source) {
        std::cerr << "giftdat: cannot read " << argv[1] << "\n";
        return 1;
    }
    try {
        // All records are built before the output is opened, because opening truncates it: a bad
        // line leaves an existing file as it was.
        const std::string bytes = records(source);
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error(std::string("cannot write ") + argv[2]);
    } catch (const std::exception& e) {
        std::cerr << "giftdat: " << argv[1] << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}
