/*
 * Follows the hall server list from a shared library in the program folder to usable addresses:
 * loadKeyRecord has the library fill a fixed-size record, keyRecordEntries cuts that into
 * encrypted texts, and TkivChatCFG turns the texts into addresses. The fixture's temporary folder
 * plays the program folder, and install puts a library built for the case into it before anything
 * is loaded. The last tests skip the library and lay out the record bytes by hand, to check the
 * bounds on the count and on an entry's length byte.
 */
#include "session/KeyLibrary.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/AesText.h"
#include "foundation/DeploySettings.h"
#include "foundation/WireRecord.h"
#include "session/kivChatCFG.h"
#include "tests/foundation/TempFolder.h"

namespace kiv {
namespace {

class KeyLibraryTest : public ::testing::Test {
protected:
    // Installs `library` in the program folder under the name the client looks for.
    void install(const char* library) const {
        // copy_file throws when the target already exists, so a test can install one library per
        // folder.
        std::filesystem::copy_file(library, folder.path() / kKeyLibraryFileName);
    }

    TempFolder folder;
};

std::uint32_t loopback() {
    // inet_addr gives network byte order, the order in which hallServers holds its addresses.
    return ::inet_addr("127.0.0.1");
}

TEST_F(KeyLibraryTest, BuiltLibraryGivesTheDefaultHallServer) {
    install(KIV_KEY_LIBRARY);
    const std::vector<std::string> entries = keyRecordEntries(loadKeyRecord(folder.path()));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(decryptText(entries[0], deploy_defaults::kHallListKey), "127.0.0.1");

    const TkivChatCFG config(folder.path());
    EXPECT_EQ(config.hallServers(), std::vector<std::uint32_t>{loopback()});
}

TEST_F(KeyLibraryTest, MissingLibraryGivesAnEmptyRecord) {
    const KeyRecord record = loadKeyRecord(folder.path());
    EXPECT_EQ(record, KeyRecord{});
    EXPECT_TRUE(TkivChatCFG(folder.path()).hallServers().empty());
}

TEST_F(KeyLibraryTest, FileThatIsNoLibraryGivesAnEmptyRecord) {
    folder.writeFile(std::string(kKeyLibraryFileName), "not a shared library");
    EXPECT_EQ(loadKeyRecord(folder.path()), KeyRecord{});
}

TEST_F(KeyLibraryTest, LibraryWithoutKeyClientGivesAnEmptyRecord) {
    // This file loads as a library but exports KeyServer instead of KeyClient, so the lookup of
    // the function is what fails.
    install(KIV_KEYLIB_WITHOUT_FUNCTION);
    EXPECT_EQ(loadKeyRecord(folder.path()), KeyRecord{});
    EXPECT_TRUE(TkivChatCFG(folder.path()).hallServers().empty());
}

TEST_F(KeyLibraryTest, CountAboveSixReadsSixEntriesThatDoNotDecrypt) {
    install(KIV_KEYLIB_COUNT_NINE);
    const std::vector<std::string> entries = keyRecordEntries(loadKeyRecord(folder.path()));
    ASSERT_EQ(entries.size(), kMaxHallServers);
    EXPECT_EQ(entries.back(), std::string(100, 'z'));
    // An entry that does not decrypt keeps its place as address 0, so the list has six zeros and
    // is not empty.
    EXPECT_EQ(TkivChatCFG(folder.path()).hallServers(), std::vector<std::uint32_t>(6, 0));
}

struct CountCase {
    std::int32_t count;
    std::size_t entries;
};

void PrintTo(const CountCase& c, std::ostream* out) {
    *out << "count " << c.count;
}

class KeyRecordCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(KeyRecordCount, IsClampedToTheRecord) {
    KeyRecord record{};
    RecordWriter writer(record);
    writer.putI32(0, GetParam().count);
    // All six slots are filled whatever the count says, so the number of entries read back depends
    // on the count alone.
    for (std::size_t i = 0; i < kMaxHallServers; ++i)
        writer.putSsBytes(4 + kKeyEntrySizeBytes * i, kKeyEntryTextBytes, std::to_string(i));
    const std::vector<std::string> entries = keyRecordEntries(record);
    ASSERT_EQ(entries.size(), GetParam().entries);
    for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i], std::to_string(i));
}

INSTANTIATE_TEST_SUITE_P(Counts, KeyRecordCount,
                         ::testing::Values(CountCase{0, 0}, CountCase{2, 2}, CountCase{6, 6},
                                           CountCase{9, 6}, CountCase{-1, 0},
                                           CountCase{INT32_MIN, 0}, CountCase{INT32_MAX, 6}));

TEST(KeyRecord, EntryWithAnOverlongLengthByteStopsAtItsField) {
    KeyRecord record{};
    record[0] = 1;
    // Offset 4 is the length byte of the first entry, right after the four count bytes. It claims
    // 255 characters where the field has 100, and the 'a' bytes beyond would show up in a longer
    // text.
    record[4] = 255;
    std::memset(record.data() + 5, 'a', record.size() - 5);
    EXPECT_EQ(keyRecordEntries(record), std::vector<std::string>{std::string(100, 'a')});
}

}  // namespace
}  // namespace kiv
