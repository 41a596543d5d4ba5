#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "plugins/kivLanguageRes/kivLanguageRes.h"

namespace kiv {

// The two texts of an action word: the line reads speaker, before, addressed member, after;
// with before empty it reads speaker, after.
struct InterestingStrs {
    std::string before;
    std::string after;
};

// The phrase library kivLanguageRes, loaded from the program folder. It turns the phrase
// numbers members send each other into texts, the same on every client. The client cannot
// run without it, so a missing file or function is a set-up fault. The texts come back as
// UTF-8 copies the caller owns; an unknown number gives empty texts, shown as they are.
class PhraseLibrary {
public:
    static constexpr std::string_view kFileName = "kivLanguageRes.so";

    // Throws std::runtime_error when kFileName in programFolder cannot be loaded or lacks one
    // of GetStr, GetTag, GetInterestingStrs.
    explicit PhraseLibrary(const std::filesystem::path& programFolder);

    // Fun phrase, for numbers up to 4000.
    std::string getStr(std::int32_t phraseNo) const;
    // Phrase number for a flower tag, sent on unchanged as a fun phrase.
    std::int32_t getTag(std::int32_t tag) const;
    // Action word, for numbers above 4000.
    InterestingStrs getInterestingStrs(std::int32_t actionNo) const;

private:
    struct Unloader {
        void operator()(void* handle) const;
    };

    std::unique_ptr<void, Unloader> handle_;
    GetStrFunction getStr_;
    GetTagFunction getTag_;
    GetInterestingStrsFunction getInterestingStrs_;
};

}  // namespace kiv
