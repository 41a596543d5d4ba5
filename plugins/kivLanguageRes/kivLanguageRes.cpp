#include "plugins/kivLanguageRes/kivLanguageRes.h"

#include "plugins/kivLanguageRes/PhraseBook.h"

// No exception may cross the C interface: should the book fail to build (no GBK converter,
// no memory), every call answers as for an unknown number and the next call tries again.

namespace {

kiv::PhraseBook::ActionTexts actionWordOrEmpty(std::int32_t actionNo) {
    try {
        return kiv::phraseBook().actionWord(actionNo);
    } catch (...) {
        return {"", ""};
    }
}

}  // namespace

extern "C" {

const char* GetStr(std::int32_t phraseNo) {
    try {
        return kiv::phraseBook().funPhrase(phraseNo);
    } catch (...) {
        return "";
    }
}

std::int32_t GetTag(std::int32_t tag) {
    try {
        return kiv::phraseBook().phraseForTag(tag);
    } catch (...) {
        return 0;
    }
}

void GetInterestingStrs(std::int32_t actionNo, const char** texts) {
    if (texts == nullptr) return;
    const auto found = actionWordOrEmpty(actionNo);
    texts[0] = found.before;
    texts[1] = found.after;
}
}
