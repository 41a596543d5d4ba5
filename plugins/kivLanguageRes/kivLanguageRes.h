#pragma once

#include <cstdint>

// The C interface of the phrase library kivLanguageRes.so. Texts are NUL-terminated GBK bytes
// in the library's own static storage: they stay valid and unchanged for as long as the
// library is loaded, and the caller copies what it keeps. Nothing is ever freed by the caller.
// No function fails: an unknown number gives empty texts, an unknown tag gives 0, which names
// no phrase.

#define KIV_PHRASE_EXPORT __attribute__((visibility("default")))

extern "C" {

// The fun phrase with this number (1 to 4000).
KIV_PHRASE_EXPORT const char* GetStr(std::int32_t phraseNo);

// The phrase number a flower tag (1100, 1200, 2100, 2200) stands for; it resolves through
// GetStr when 4000 or less, else through GetInterestingStrs.
KIV_PHRASE_EXPORT std::int32_t GetTag(std::int32_t tag);

// Fills texts[0] with the text before the addressed member and texts[1] with the text after it,
// for the action word with this number (above 4000). An empty texts[0] marks a line that does
// not name the addressed member. A null array is left alone.
KIV_PHRASE_EXPORT void GetInterestingStrs(std::int32_t actionNo, const char** texts);
}

namespace kiv {
using GetStrFunction = decltype(&GetStr);
using GetTagFunction = decltype(&GetTag);
using GetInterestingStrsFunction = decltype(&GetInterestingStrs);
}  // namespace kiv
