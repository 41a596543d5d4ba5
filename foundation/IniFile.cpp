/*
 * Reads, edits and saves ini files while keeping untouched lines byte for byte. Loading splits the
 * bytes into lines, each holding its original bytes and line break beside the name and value
 * parsed from them as UTF-8. Lookups scan these lines, and writes change or insert a line and
 * parse it again, so both forms stay in step. Edits stay in memory until a save, which joins the
 * lines and replaces the file in one rename.
 */
#include "foundation/IniFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "foundation/Gbk.h"

namespace kiv {
namespace {

// The line feed is absent because lines are already split on it; a carriage return that is not
// part of a CR LF pair is trimmed.
constexpr std::string_view kBlanks = " \t\r\v\f";
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
// Windows writes profile files with CR LF; a file that has line breaks keeps its own.
constexpr std::string_view kDefaultLineBreak = "\r\n";

std::string_view trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    // The result points into the argument and lives no longer than it does. For " a b " first is 1
    // and the last match is 3, which gives the three characters "a b".
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool isQuotePair(std::string_view text) {
    // The size check keeps a lone quote character from counting as both the opening and the
    // closing one.
    return text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
           text.back() == text.front();
}

std::string_view unquote(std::string_view text) {
    return isQuotePair(text) ? text.substr(1, text.size() - 2) : text;
}

std::string quoteIfNeeded(std::string_view value) {
    // Quotes are added where reading would otherwise lose something: outer blanks would be
    // trimmed, and a value that already looks quoted would lose its own quotes. Since unquote
    // takes off one layer, "x" with its quotes is stored with two pairs and comes back with one.
    if (trim(value).size() == value.size() && !isQuotePair(value)) return std::string(value);
    return '"' + std::string(value) + '"';
}

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// UTF-8 never uses ASCII bytes inside a multi-byte character, so folding them is safe.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    }
    return true;
}

std::optional<int> parseHex(std::string_view digits) {
    // Eight digits fill 32 bits, and the conversion to int keeps the bit pattern, so FFFFFFFF
    // reads as -1.
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value, 16);
    if (error != std::errc{} || stop != end) return std::nullopt;
    return static_cast<int>(value);
}

std::optional<int> parseInt(std::string_view text) {
    text = trim(text);
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        return parseHex(text.substr(2));
    }
    // from_chars does not accept a plus sign, so it is removed here. In "+-5" it stays, which
    // makes the parse fail instead of yielding -5.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Trailing characters and values outside the range of int count as no number, so "12a" is not
    // read as 12.
    if (text.empty() || error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

std::optional<bool> parseBool(std::string_view text) {
    text = trim(text);
    for (const std::string_view yes : {"1", "true", "yes"}) {
        if (equalsIgnoringCase(text, yes)) return true;
    }
    for (const std::string_view no : {"0", "false", "no"}) {
        if (equalsIgnoringCase(text, no)) return false;
    }
    return std::nullopt;
}

bool isCleanName(std::string_view name) {
    // parseLine trims names, so one written with outer blanks could not be found again under the
    // same spelling.
    return !name.empty() && trim(name).size() == name.size() &&
           name.find_first_of("\r\n") == std::string_view::npos;
}

void checkWritable(std::string_view section, std::string_view key, std::string_view value) {
    if (!isCleanName(section) || section.find(']') != std::string_view::npos) {
        throw std::invalid_argument("IniFile: unusable section name");
    }
    // Each of these would make the line read back differently: '=' would end the name early, ';'
    // would turn the line into a comment, and '[' could make it a section header.
    if (!isCleanName(key) || key.find('=') != std::string_view::npos || key.front() == ';' ||
        key.front() == '[') {
        throw std::invalid_argument("IniFile: unusable key name");
    }
    if (value.find_first_of("\r\n") != std::string_view::npos) {
        throw std::invalid_argument("IniFile: a value cannot hold a line break");
    }
}

std::string readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The check comes after the read, so it covers both a file that did not open and an error on
    // the way.
    if (!in.is_open() || in.bad()) throw std::runtime_error("cannot read " + path.string());
    return data;
}

// Returns 0 or the errno of the failed step.
int writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        // A signal may interrupt the call before anything is written, in which case the same bytes
        // are tried again.
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        // write may take fewer bytes than offered, so the loop goes on with the rest.
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

int fillTemporary(int fd, const std::filesystem::path& path, std::string_view data) {
    struct stat old {};
    // mkstemp creates the file readable by its owner only. It gets the permissions of the file it
    // will replace, or 0644 if there is none.
    const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    if (::fchmod(fd, mode) != 0) return errno;
    if (const int error = writeAll(fd, data)) return error;
    // The data is flushed to disk before the caller renames, so that the new name does not come to
    // stand for content still unwritten.
    return ::fsync(fd) == 0 ? 0 : errno;
}

// The old file stays whole until the rename, so a crash mid-write never leaves half a file.
void replaceFile(const std::filesystem::path& path, std::string_view data) {
    // The temporary file lies in the same folder because rename cannot cross file systems. mkstemp
    // writes the chosen name over the six X characters, so the string then holds the real path.
    std::string temporary = path.string() + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    int error = fd < 0 ? errno : fillTemporary(fd, path, data);
    // The descriptor is closed even after a failure, and an earlier error is kept because it names
    // the first cause.
    if (fd >= 0 && ::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        // Without a descriptor no temporary file was made, so there is nothing to remove.
        if (fd >= 0) ::unlink(temporary.c_str());
        throw std::system_error(error, std::generic_category(), "cannot save " + path.string());
    }
}

}  // namespace

IniFile IniFile::load(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    IniFile ini;
    // A missing file gives an empty object that can be filled and saved. Anything else that is not
    // a regular file, such as a folder or a path whose status cannot be read, is an error.
    if (status.type() != std::filesystem::file_type::not_found) {
        if (status.type() != std::filesystem::file_type::regular) {
            throw std::runtime_error("cannot read " + path.string());
        }
        ini = loadFromBytes(readWholeFile(path));
    }
    // Set last because the assignment above replaces the whole object, path included.
    ini.path_ = path;
    return ini;
}

IniFile IniFile::loadFromBytes(std::string_view bytes) {
    IniFile ini;
    // The mark is kept apart from the first line, where it would hide a leading '['. bytes() puts
    // it back.
    if (bytes.starts_with(kUtf8ByteOrderMark)) {
        ini.byteOrderMark_ = kUtf8ByteOrderMark;
        bytes.remove_prefix(kUtf8ByteOrderMark.size());
    }
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        if (end == std::string_view::npos) {
            // A last line without a break is stored with an empty one, so saving does not add any.
            // A file that does end in a break leaves no bytes here and gets no extra empty line.
            ini.lines_.push_back(parseLine(std::string(bytes), ""));
            break;
        }
        // The break is remembered per line, so a file that mixes both kinds is written back as it
        // was.
        const bool crLf = end > 0 && bytes[end - 1] == '\r';
        const std::size_t textLength = crLf ? end - 1 : end;
        ini.lines_.push_back(
            parseLine(std::string(bytes.substr(0, textLength)), crLf ? "\r\n" : "\n"));
        bytes.remove_prefix(end + 1);
    }
    return ini;
}

void IniFile::writeKey(const std::filesystem::path& path, std::string_view section,
                       std::string_view key, std::string_view value) {
    // Works on a fresh copy from disk, so the file's other entries are carried over into the save.
    IniFile ini = load(path);
    ini.writeString(section, key, value);
    ini.save();
}

bool IniFile::hasSection(std::string_view section) const {
    return findSection(section).has_value();
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    std::vector<std::string> result;
    // Repeated keys are listed as often as they occur, in file order. values() walks the same
    // entries, so equal positions in the two results belong together.
    for (const Line* line : entries(section)) result.push_back(line->name);
    return result;
}

std::vector<std::string> IniFile::values(std::string_view section) const {
    std::vector<std::string> result;
    for (const Line* line : entries(section)) result.push_back(line->value);
    return result;
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    const auto entry = findEntry(section, key);
    // The default stands in for a missing key only; "a=" gives an empty text.
    return entry ? lines_[*entry].value : std::string(defaultValue);
}

int IniFile::readInt(std::string_view section, std::string_view key, int defaultValue) const {
    const auto entry = findEntry(section, key);
    if (!entry) return defaultValue;
    return parseInt(lines_[*entry].value).value_or(defaultValue);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool defaultValue) const {
    const auto entry = findEntry(section, key);
    if (!entry) return defaultValue;
    return parseBool(lines_[*entry].value).value_or(defaultValue);
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    // Checked before anything is touched, so a refused write leaves the lines as they were.
    checkWritable(section, key, value);
    const std::string fileValue = utf8ToGbk(quoteIfNeeded(value));
    if (const auto entry = findEntry(section, key)) {
        // Keep the key as spelled in the file and the blanks before the old value.
        Line& line = lines_[*entry];
        // An entry line is sure to hold '='. Searching the GBK bytes works because second bytes
        // start at 0x40, above '='.
        const std::size_t equals = line.bytes.find('=');
        const std::size_t valueStart = line.bytes.find_first_not_of(" \t", equals + 1);
        // If only blanks or nothing follow the '=', the search gives npos and the whole line is
        // the prefix. For "Name =  old" the prefix is "Name =  ", so the new value starts in the
        // old column.
        const std::string prefix = line.bytes.substr(0, std::min(valueStart, line.bytes.size()));
        line = parseLine(prefix + fileValue, line.lineBreak);
        return;
    }
    const std::string entryLine = utf8ToGbk(key) + "=" + fileValue;
    if (const auto header = findSection(section)) {
        // The new entry goes behind the section's last entry, or right after the header if there
        // is none. With the header at 3, entries at 4 and 5, a blank line at 6 and the next header
        // at 7, it lands at 6, and the blank line still separates the sections.
        std::size_t position = *header + 1;
        for (std::size_t i = position; i < sectionEnd(*header); ++i) {
            if (lines_[i].kind == LineKind::Entry) position = i + 1;
        }
        insertLine(position, entryLine);
        return;
    }
    // The header must go in first, since each call appends at the end as it stands then.
    insertLine(lines_.size(), "[" + utf8ToGbk(section) + "]");
    insertLine(lines_.size(), entryLine);
}

void IniFile::writeInt(std::string_view section, std::string_view key, int value) {
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

std::string IniFile::bytes() const {
    std::string out = byteOrderMark_;
    for (const Line& line : lines_) {
        out += line.bytes;
        out += line.lineBreak;
    }
    return out;
}

void IniFile::save() const {
    if (path_.empty()) throw std::runtime_error("IniFile: loaded from bytes, no file to save to");
    replaceFile(path_, bytes());
}

// The structure is read from the UTF-8 form, where '[', ']', ';' and '=' can never be the
// second byte of a double-byte GBK character.
IniFile::Line IniFile::parseLine(std::string bytes, std::string lineBreak) {
    // Lines returned early, such as blanks and comments, get no name or value but keep their bytes
    // for saving.
    Line line;
    line.bytes = std::move(bytes);
    line.lineBreak = std::move(lineBreak);
    const std::string text = gbkToUtf8(line.bytes);
    const std::string_view content = trim(text);
    if (content.empty() || content.front() == ';') return line;
    if (content.front() == '[') {
        // The last ']' closes the header, so "[a]b]" names the section "a]b", and text behind it
        // is ignored. A '[' line without any ']' goes on to the entry check, where "[a=1" becomes
        // an entry named "[a".
        const std::size_t close = content.rfind(']');
        if (close != std::string_view::npos) {
            line.kind = LineKind::Section;
            line.name = trim(content.substr(1, close - 1));
            return line;
        }
    }
    // The first '=' splits the line, so "a=b=c" gives the name "a" and the value "b=c".
    const std::size_t equals = content.find('=');
    if (equals == std::string_view::npos) return line;
    const std::string_view name = trim(content.substr(0, equals));
    if (name.empty()) return line;
    line.kind = LineKind::Entry;
    line.name = name;
    // Trimming comes before unquoting, so blanks inside the quotes survive.
    line.value = unquote(trim(content.substr(equals + 1)));
    return line;
}

std::optional<std::size_t> IniFile::findSection(std::string_view section) const {
    // The first section of that name wins; entries under a later header with the same name are not
    // found by key.
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == LineKind::Section && equalsIgnoringCase(lines_[i].name, section)) {
            return i;
        }
    }
    return std::nullopt;
}

std::size_t IniFile::sectionEnd(std::size_t header) const {
    std::size_t end = header + 1;
    while (end < lines_.size() && lines_[end].kind != LineKind::Section) ++end;
    return end;
}

std::optional<std::size_t> IniFile::findEntry(std::string_view section,
                                              std::string_view key) const {
    // The search is bounded by the next header, so an equal key in another section is not picked
    // up. Of repeated keys the first one counts.
    const auto header = findSection(section);
    if (!header) return std::nullopt;
    for (std::size_t i = *header + 1; i < sectionEnd(*header); ++i) {
        if (lines_[i].kind == LineKind::Entry && equalsIgnoringCase(lines_[i].name, key)) {
            return i;
        }
    }
    return std::nullopt;
}

std::vector<const IniFile::Line*> IniFile::entries(std::string_view section) const {
    std::vector<const Line*> result;
    const auto header = findSection(section);
    if (!header) return result;
    for (std::size_t i = *header + 1; i < sectionEnd(*header); ++i) {
        // The pointers lead into lines_ and are good only until a line is inserted.
        if (lines_[i].kind == LineKind::Entry) result.push_back(&lines_[i]);
    }
    return result;
}

void IniFile::insertLine(std::size_t position, std::string bytes) {
    const std::string lineBreak = newLine();
    // The line before may be the file's last one without a break; it needs one now, or the two
    // would run together on saving.
    if (position > 0 && lines_[position - 1].lineBreak.empty()) {
        lines_[position - 1].lineBreak = lineBreak;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(position),
                  parseLine(std::move(bytes), lineBreak));
}

std::string IniFile::newLine() const {
    // New lines take the first break found in the file, which keeps an LF file free of CR LF.
    for (const Line& line : lines_) {
        if (!line.lineBreak.empty()) return line.lineBreak;
    }
    return std::string(kDefaultLineBreak);
}

}  // namespace kiv
