/*
 * Loads the shared library during construction, looks up its three functions once, and answers
 * later queries through the stored pointers, turning GBK results into UTF-8 strings. The handle is
 * owned before the first lookup, so a missing function unloads the library again as the exception
 * leaves the constructor.
 */
#include "chat/PhraseLibrary.h"

#include <dlfcn.h>

#include <stdexcept>

#include "foundation/Gbk.h"

namespace kiv {
namespace {

std::string lastLoaderError() {
    // Reading dlerror also clears it, so the result is kept and not asked for twice.
    const char* error = ::dlerror();
    return error == nullptr ? std::string("unknown error") : std::string(error);
}

void* openLibrary(const std::filesystem::path& file) {
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        throw std::runtime_error("cannot load the phrase library: " + lastLoaderError());
    return handle;
}

template <typename Function>
Function findFunction(void* handle, const char* name) {
    void* symbol = ::dlsym(handle, name);
    if (symbol == nullptr)
        throw std::runtime_error(std::string("the phrase library lacks ") + name);
    return reinterpret_cast<Function>(symbol);
}

// A library built elsewhere might hand out a null pointer; it reads as an empty text.
std::string toUtf8(const char* gbk) {
    return gbk == nullptr ? std::string() : gbkToUtf8(gbk);
}

}  // namespace

void PhraseLibrary::Unloader::operator()(void* handle) const {
    ::dlclose(handle);
}

PhraseLibrary::PhraseLibrary(const std::filesystem::path& programFolder)
    : handle_(openLibrary(programFolder / kFileName)),
      getStr_(findFunction<GetStrFunction>(handle_.get(), "GetStr")),
      getTag_(findFunction<GetTagFunction>(handle_.get(), "GetTag")),
      getInterestingStrs_(
          findFunction<GetInterestingStrsFunction>(handle_.get(), "GetInterestingStrs")) {}

std::string PhraseLibrary::getStr(std::int32_t phraseNo) const {
    return toUtf8(getStr_(phraseNo));
}

std::int32_t PhraseLibrary::getTag(std::int32_t tag) const {
    return getTag_(tag);
}

InterestingStrs PhraseLibrary::getInterestingStrs(std::int32_t actionNo) const {
    // Both start as null, so a slot the library leaves unset reads as an empty text.
    const char* texts[2] = {nullptr, nullptr};
    getInterestingStrs_(actionNo, texts);
    return {toUtf8(texts[0]), toUtf8(texts[1])};
}

}  // namespace kiv
