/*
 * Tests the phrase library from both ends: through PhraseLibrary, which loads it from a program
 * folder and returns UTF-8 text, and through its bare C functions, which return GBK. The compiled
 * tables in PhraseData.h serve as the expected values. Numbers up to 4000 are asked with getStr
 * and higher ones with getInterestingStrs, and the wrong function gives empty texts. The loader
 * cases copy a file into a temporary folder first and then expect the constructor to accept it or
 * throw.
 */
#include "chat/PhraseLibrary.h"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/Gbk.h"
#include "plugins/kivLanguageRes/PhraseData.h"
#include "tests/foundation/TempFolder.h"

namespace kiv {
namespace {

const std::filesystem::path kBuiltLibrary = KIV_PHRASE_LIBRARY_FILE;
const std::filesystem::path kLibraryWithoutActionWords =
    KIV_PHRASE_LIBRARY_WITHOUT_ACTION_WORDS_FILE;

// The tags getTag is expected to know; each leads to a phrase number on one side of 4000 or the
// other.
constexpr std::int32_t kFlowerTags[] = {1100, 1200, 2100, 2200};

// A program folder holding the given file under the phrase library's name.
void install(const std::filesystem::path& library, const TempFolder& programFolder) {
    // copy_file throws if the source is missing or the target exists already, so a folder can be
    // installed into only once.
    std::filesystem::copy_file(library, programFolder.path() / PhraseLibrary::kFileName);
}

// Asks the compiled tables and not the loaded library, so a test can check the library's answer
// against an independent source.
bool isInTheTables(std::int32_t no) {
    return std::ranges::any_of(phrases::kFunPhrases, [&](const auto& p) { return p.no == no; }) ||
           std::ranges::any_of(phrases::kActionWords, [&](const auto& a) { return a.no == no; });
}

// The full line text of a phrase number, on whichever side of 4000 it lies.
std::string lineText(const PhraseLibrary& library, std::int32_t no) {
    if (no <= 4000) return library.getStr(no);
    const InterestingStrs texts = library.getInterestingStrs(no);
    return texts.before + "|" + texts.after;
}

class PhraseLibraryTest : public ::testing::Test {
protected:
    // Members are built before the constructor body runs, so folder_ exists by the time the file
    // is copied into it.
    PhraseLibraryTest() { install(kBuiltLibrary, folder_); }

    TempFolder folder_;
};

TEST_F(PhraseLibraryTest, EveryFunPhraseComesBackAsWritten) {
    const PhraseLibrary library(folder_.path());
    for (const auto& phrase : phrases::kFunPhrases) {
        SCOPED_TRACE(phrase.no);
        // Equal after the trip through GBK: no character was lost to the code page.
        EXPECT_EQ(library.getStr(phrase.no), phrase.text);
    }
}

TEST_F(PhraseLibraryTest, EveryActionWordComesBackAsWritten) {
    const PhraseLibrary library(folder_.path());
    for (const auto& action : phrases::kActionWords) {
        SCOPED_TRACE(action.no);
        const InterestingStrs texts = library.getInterestingStrs(action.no);
        EXPECT_EQ(texts.before, action.before);
        EXPECT_EQ(texts.after, action.after);
        // Unknown numbers give empty texts too, so a non-empty second text is what tells a real
        // action word apart.
        EXPECT_FALSE(texts.after.empty());
    }
}

TEST_F(PhraseLibraryTest, FlowerTagsGiveFlowerPhrasesOnBothSidesOf4000) {
    const PhraseLibrary library(folder_.path());
    // These two make the test fail if all four tags lead to the same side of 4000, which would
    // leave the other lookup unchecked.
    bool funPhraseSeen = false;
    bool actionWordSeen = false;
    for (const std::int32_t tag : kFlowerTags) {
        SCOPED_TRACE(tag);
        const std::int32_t no = library.getTag(tag);
        EXPECT_TRUE(isInTheTables(no));
        EXPECT_THAT(lineText(library, no), ::testing::HasSubstr("花"));
        (no <= 4000 ? funPhraseSeen : actionWordSeen) = true;
    }
    EXPECT_TRUE(funPhraseSeen);
    EXPECT_TRUE(actionWordSeen);
}

TEST_F(PhraseLibraryTest, UnknownNumbersGiveEmptyTexts) {
    const PhraseLibrary library(folder_.path());
    // Values next to the limits 4000 and 5000, and the extremes of the type, where computing an
    // offset from the number could overflow.
    const std::int32_t unknown[] = {0,
                                    -1,
                                    3999,
                                    4000,
                                    4999,
                                    5000,
                                    std::numeric_limits<std::int32_t>::min(),
                                    std::numeric_limits<std::int32_t>::max()};
    for (const std::int32_t no : unknown) {
        SCOPED_TRACE(no);
        // Stops the test if the tables ever gain one of these numbers, since expecting empty texts
        // would then be wrong.
        ASSERT_FALSE(isInTheTables(no));
        EXPECT_EQ(library.getStr(no), "");
        const InterestingStrs texts = library.getInterestingStrs(no);
        EXPECT_EQ(texts.before, "");
        EXPECT_EQ(texts.after, "");
    }
}

TEST_F(PhraseLibraryTest, NumbersAskedOnTheWrongSideOf4000GiveEmptyTexts) {
    const PhraseLibrary library(folder_.path());
    // The number exists, but getStr does not answer for action words.
    EXPECT_EQ(library.getStr(phrases::kActionWords[0].no), "");
    const InterestingStrs texts = library.getInterestingStrs(phrases::kFunPhrases[0].no);
    EXPECT_EQ(texts.before + texts.after, "");
}

TEST_F(PhraseLibraryTest, UnknownTagsGiveNoPhrase) {
    const PhraseLibrary library(folder_.path());
    for (const std::int32_t tag : {0, -1100, 1000, 1101, 2300}) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(library.getTag(tag), 0);
    }
    // Tag lookup answers 0 for no phrase, and 0 has an empty text, so the result can be passed on
    // without a check.
    EXPECT_EQ(library.getStr(0), "");
}

TEST_F(PhraseLibraryTest, EveryNumberGivesTheSameTextFromAnotherLoad) {
    // Index and phrase number agree because the loop starts at 0 and skips nothing: 4101 entries
    // for 0 to 4100. The strings are copies and outlive the library object of the inner scope.
    std::vector<std::string> first;
    {
        const PhraseLibrary library(folder_.path());
        for (std::int32_t no = 0; no <= 4100; ++no) first.push_back(lineText(library, no));
    }
    // Loads the built file where it lies instead of the copy, so the texts must not depend on the
    // path or on the earlier object.
    const PhraseLibrary other(kBuiltLibrary.parent_path());
    for (std::int32_t no = 0; no <= 4100; ++no) {
        SCOPED_TRACE(no);
        EXPECT_EQ(lineText(other, no), first[static_cast<std::size_t>(no)]);
    }
}

TEST(PhraseLibrary, MissingLibraryStopsTheClient) {
    const TempFolder emptyFolder;
    EXPECT_THROW(PhraseLibrary{emptyFolder.path()}, std::runtime_error);
}

TEST(PhraseLibrary, FileThatIsNoLibraryIsRefused) {
    const TempFolder folder;
    folder.writeFile(std::string(PhraseLibrary::kFileName), "not a shared library");
    EXPECT_THROW(PhraseLibrary{folder.path()}, std::runtime_error);
}

TEST(PhraseLibrary, LibraryLackingAFunctionIsRefused) {
    const TempFolder folder;
    install(kLibraryWithoutActionWords, folder);
    // Written out instead of EXPECT_THROW because the message has to be checked as well: it must
    // name the missing function.
    try {
        const PhraseLibrary library(folder.path());
        ADD_FAILURE() << "a library without GetInterestingStrs was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr("GetInterestingStrs"));
    }
}

// The C interface itself, as any client sees it.
class PhraseLibraryInterfaceTest : public ::testing::Test {
protected:
    // RTLD_NOW resolves the library's symbols at once, so an unresolved one shows up as a null
    // handle here. The tests assert the handle before using it.
    PhraseLibraryInterfaceTest() : handle_(::dlopen(kBuiltLibrary.c_str(), RTLD_NOW)) {}
    ~PhraseLibraryInterfaceTest() override {
        if (handle_ != nullptr) ::dlclose(handle_);
    }

    template <typename Function>
    Function find(const char* name) {
        // dlsym gives an untyped pointer, or null for an unknown name. The cast checks nothing, so
        // Function must match the exported signature.
        return reinterpret_cast<Function>(::dlsym(handle_, name));
    }

    void* handle_;
};

TEST_F(PhraseLibraryInterfaceTest, TextsCrossAsGbk) {
    ASSERT_NE(handle_, nullptr);
    const auto getStr = find<GetStrFunction>("GetStr");
    const auto getInterestingStrs = find<GetInterestingStrsFunction>("GetInterestingStrs");
    ASSERT_NE(getStr, nullptr);
    ASSERT_NE(getInterestingStrs, nullptr);

    EXPECT_EQ(std::string(getStr(phrases::kFunPhrases[0].no)),
              utf8ToGbk(phrases::kFunPhrases[0].text));
    // The function fills a caller's array of two: the text before at index 0 and the text after at
    // index 1.
    const char* texts[2] = {nullptr, nullptr};
    getInterestingStrs(phrases::kActionWords[0].no, texts);
    EXPECT_EQ(std::string(texts[0]), utf8ToGbk(phrases::kActionWords[0].before));
    EXPECT_EQ(std::string(texts[1]), utf8ToGbk(phrases::kActionWords[0].after));
}

TEST_F(PhraseLibraryInterfaceTest, NullArrayIsLeftAlone) {
    ASSERT_NE(handle_, nullptr);
    const auto getInterestingStrs = find<GetInterestingStrsFunction>("GetInterestingStrs");
    ASSERT_NE(getInterestingStrs, nullptr);
    // No expectation follows, because returning without a crash is the whole check.
    getInterestingStrs(phrases::kActionWords[0].no, nullptr);
}

}  // namespace
}  // namespace kiv
