#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace kiv {

// The phrase tables in the GBK form the library hands out, built once and never changed, so
// that the pointers it gives stay valid while the library is loaded.
class PhraseBook {
public:
    struct ActionTexts {
        const char* before;
        const char* after;
    };

    PhraseBook();

    // Empty texts for a number the book does not hold.
    const char* funPhrase(std::int32_t no) const;
    ActionTexts actionWord(std::int32_t no) const;
    // 0 for a tag the book does not hold.
    std::int32_t phraseForTag(std::int32_t tag) const;

private:
    struct GbkPair {
        std::string before;
        std::string after;
    };

    std::unordered_map<std::int32_t, std::string> funPhrases_;
    std::unordered_map<std::int32_t, GbkPair> actionWords_;
    std::unordered_map<std::int32_t, std::int32_t> flowerTags_;
};

// The one book of the loaded library; throws when the texts cannot be converted.
const PhraseBook& phraseBook();

}  // namespace kiv
