/*
 * Exports GetStr and GetTag but no GetInterestingStrs, so PhraseLibrary must refuse it.
 */
#include "plugins/kivLanguageRes/kivLanguageRes.h"

extern "C" {

const char* GetStr(std::int32_t) {
    return "x";
}

std::int32_t GetTag(std::int32_t) {
    return 1;
}
}
