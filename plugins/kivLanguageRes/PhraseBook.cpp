#include "plugins/kivLanguageRes/PhraseBook.h"

#include <iconv.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <ranges>
#include <stdexcept>
#include <string_view>
#include <type_traits>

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

// The library converts with a descriptor of its own instead of the client's thread-local
// converters: thread-local state in a library that is loaded and unloaded at run time is
// better avoided, and here the texts are converted only once.
using GbkEncoder = std::unique_ptr<std::remove_pointer_t<iconv_t>, decltype(&iconv_close)>;

GbkEncoder openGbkEncoder() {
    const iconv_t descriptor = iconv_open("GBK", "UTF-8");
    if (descriptor == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv cannot convert UTF-8 to GBK");
    return GbkEncoder(descriptor, &iconv_close);
}

// Every phrase is written in characters GBK holds, so a failure here is a fault in the data.
std::string toGbk(const GbkEncoder& encoder, std::string_view utf8) {
    // A character never takes more bytes in GBK than in UTF-8.
    std::string gbk(utf8.size(), '\0');
    char* source = const_cast<char*>(utf8.data());
    std::size_t sourceLeft = utf8.size();
    char* target = gbk.data();
    std::size_t targetLeft = gbk.size();
    if (iconv(encoder.get(), &source, &sourceLeft, &target, &targetLeft) ==
        static_cast<std::size_t>(-1))
        throw std::runtime_error("a phrase has no GBK form");
    gbk.resize(gbk.size() - targetLeft);
    return gbk;
}

}  // namespace

PhraseBook::PhraseBook() {
    const GbkEncoder encoder = openGbkEncoder();
    for (const auto& phrase : phrases::kFunPhrases)
        funPhrases_.emplace(phrase.no, toGbk(encoder, phrase.text));
    for (const auto& action : phrases::kActionWords)
        actionWords_.emplace(action.no,
                             GbkPair{toGbk(encoder, action.before), toGbk(encoder, action.after)});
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
