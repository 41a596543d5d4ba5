#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// An INI file read and written the way the Windows profile functions do it, so that files
// written by either side mean the same thing:
// - section and key names match without regard to ASCII case; the first matching section and
//   the first matching key in it win, and entries before the first section are never read;
// - a line is a section header "[name]", a comment starting with ';', or "key=value"; names
//   and values lose the blanks around them, and a value quoted in a matching pair of '"' or
//   '\'' loses the quotes; anything else is ignored;
// - the bytes on disk are GBK, while every name and value here is UTF-8.
// Writing a key changes only that key's line (or adds one), so comments, layout and line
// breaks of hand-edited files survive. A UTF-8 byte order mark is kept but does not change
// the encoding.
class IniFile {
public:
    // A missing file gives an empty one that is saved to `path`; a file that exists but cannot
    // be read throws std::runtime_error.
    static IniFile load(const std::filesystem::path& path);
    static IniFile loadFromBytes(std::string_view bytes);

    // Loads `path`, sets one key and saves it at once.
    static void writeKey(const std::filesystem::path& path, std::string_view section,
                         std::string_view key, std::string_view value);

    bool hasSection(std::string_view section) const;
    // Every key of the section in file order, duplicates included; `values` runs parallel.
    std::vector<std::string> keys(std::string_view section) const;
    std::vector<std::string> values(std::string_view section) const;

    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    // Decimal with an optional sign, or "0x" and up to eight hexadecimal digits read as the
    // 32-bit pattern (so colour values 0x00BBGGRR fit); anything else, an empty value or a
    // decimal beyond the int32 range gives the default.
    int readInt(std::string_view section, std::string_view key, int defaultValue) const;
    // 1/0, true/false, yes/no in any case; anything else gives the default.
    bool readBool(std::string_view section, std::string_view key, bool defaultValue) const;

    // Names must be non-empty, without blanks around them or line breaks; a key must not hold
    // '=' or start with ';' or '[', a section must not hold ']'; a value must not hold line
    // breaks. Anything else would not read back: std::invalid_argument. A value with blanks
    // around it or a matching pair of outer quotes is written quoted so that it reads back.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInt(std::string_view section, std::string_view key, int value);
    // Written as "1" or "0", the form the system's own files use.
    void writeBool(std::string_view section, std::string_view key, bool value);

    // The file's bytes as they would be saved.
    std::string bytes() const;
    // Replaces the file it was loaded from in one step (temporary file in the same folder, then
    // rename); the folder must exist. Throws std::runtime_error on failure or when the object
    // came from loadFromBytes.
    void save() const;

private:
    enum class LineKind { Other, Section, Entry };

    struct Line {
        std::string bytes;      // as in the file, without its line break
        std::string lineBreak;  // "\r\n", "\n", or empty for a last line without one
        LineKind kind = LineKind::Other;
        std::string name;   // UTF-8 section or key name
        std::string value;  // UTF-8 value of an entry
    };

    static Line parseLine(std::string bytes, std::string lineBreak);
    std::optional<std::size_t> findSection(std::string_view section) const;
    std::size_t sectionEnd(std::size_t header) const;
    std::optional<std::size_t> findEntry(std::string_view section, std::string_view key) const;
    std::vector<const Line*> entries(std::string_view section) const;
    void insertLine(std::size_t position, std::string bytes);
    std::string newLine() const;

    std::filesystem::path path_;
    std::string byteOrderMark_;
    std::vector<Line> lines_;
};

}  // namespace kiv
