#include "plugins/kivLanguageRes/PhraseBook.h"

#include <algorithm>
#include <ranges>

#include "foundation/Gbk.h"
#include "plugins/kivLanguageRes/PhraseData.h"

namespace kiv {
namespace {

constexpr std::int32_t kLastFunPhraseNo = 4000;

template <typename Entry>
constexpr bool numbersAreUnique(const auto& table, std::int32_t Entry::*number) {
    for (std::size_t i = 0; i < std::size(table); ++i)
        for (std::size_t j = i + 1; j < std::size(table); ++j)
            if (table[i].*number == table[j].*number) return false;
    return true;
}

constexpr bool flowerPhrasesExist() {
    return std::ranges::all_of(phrases::kFlowerTags, [](const phrases::FlowerTag& flower) {
        return std::ranges::any_of(phrases::kFunPhrases,
                                   [&](const auto& p) { return p.no == flower.phraseNo; }) ||
               std::ranges::any_of(phrases::kActionWords,
                                   [&](const auto& a) { return a.no == flower.phraseNo; });
    });
}

// A duplicate would silently lose a phrase; a number on the wrong side of 4000 would never be
// looked up by the client.
static_assert(numbersAreUnique(phrases::kFunPhrases, &phrases::FunPhrase::no));
static_assert(numbersAreUnique(phrases::kActionWords, &phrases::ActionWord::no));
static_assert(numbersAreUnique(phrases::kFlowerTags, &phrases::FlowerTag::tag));
static_assert(std::ranges::all_of(phrases::kFunPhrases, [](const auto& p) {
    return p.no >= 1 && p.no <= kLastFunPhraseNo && !p.text.empty();
}));
static_assert(std::ranges::all_of(phrases::kActionWords, [](const auto& a) {
    return a.no > kLastFunPhraseNo && !a.after.empty();
}));
static_assert(flowerPhrasesExist());

}  // namespace

PhraseBook::PhraseBook() {
    for (const auto& phrase : phrases::kFunPhrases)
        funPhrases_.emplace(phrase.no, utf8ToGbk(phrase.text));
    for (const auto& action : phrases::kActionWords)
        actionWords_.emplace(action.no, GbkPair{utf8ToGbk(action.before), utf8ToGbk(action.after)});
    for (const auto& flower : phrases::kFlowerTags)
        flowerTags_.emplace(flower.tag, flower.phraseNo);
}

const char* PhraseBook::funPhrase(std::int32_t no) const {
    const auto found = funPhrases_.find(no);
    return found == funPhrases_.end() ? "" : found->second.c_str();
}

PhraseBook::ActionTexts PhraseBook::actionWord(std::int32_t no) const {
    const auto found = actionWords_.find(no);
    if (found == actionWords_.end()) return {"", ""};
    return {found->second.before.c_str(), found->second.after.c_str()};
}

std::int32_t PhraseBook::phraseForTag(std::int32_t tag) const {
    const auto found = flowerTags_.find(tag);
    return found == flowerTags_.end() ? 0 : found->second;
}

const PhraseBook& phraseBook() {
    static const PhraseBook book;
    return book;
}

}  // namespace kiv
