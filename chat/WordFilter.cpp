/*
 * Compiles one regular expression and masks the text of its matches with X characters. Each call
 * of apply first collects the distinct matches as offsets into the unchanged input, then replaces
 * their text one word after another in a growing copy. The match list and the scratch string are
 * members shared between calls, so one object must not serve two threads at once. With no compiled
 * expression, apply returns its input as it came.
 */
#include "chat/WordFilter.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <new>

namespace kiv {

namespace {

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Counts the bytes that begin a character: "é" takes two bytes in UTF-8 but counts as one, so it
// is masked by a single X.
std::size_t characterCount(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !isContinuationByte(c); }));
}

std::string pcreMessage(int code) {
    PCRE2_UCHAR buffer[256];
    // A negative length means there is no usable text for the code, so the bare number is
    // reported.
    const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
    if (length < 0) return "error " + std::to_string(code);
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

bool isLimitError(int rc) {
    return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
           rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_JIT_STACKLIMIT;
}

}  // namespace

// The compiled expression with its match context and match data, made once per expression.
struct WordFilter::Pcre {
    pcre2_code* code = nullptr;
    pcre2_match_context* context = nullptr;
    pcre2_match_data* data = nullptr;

    Pcre() = default;
    Pcre(const Pcre&) = delete;
    Pcre& operator=(const Pcre&) = delete;
    // The PCRE2 free functions accept null, so an object abandoned halfway through setExpression
    // is released correctly too.
    ~Pcre() {
        pcre2_match_data_free(data);
        pcre2_match_context_free(context);
        pcre2_code_free(code);
    }
};

WordFilter::WordFilter() : WordFilter(nullptr) {}

WordFilter::WordFilter(ProblemReport report, WordFilterLimits limits)
    : report_(std::move(report)), limits_(limits) {}

// Defined here because unique_ptr needs the complete Pcre type to delete it.
WordFilter::~WordFilter() = default;

void WordFilter::report(WordFilterProblem::Kind kind, std::string detail) {
    if (reported_) return;
    reported_ = true;
    if (report_) report_(WordFilterProblem{kind, std::move(detail)});
}

bool WordFilter::setExpression(std::string_view expression) {
    // The old expression goes first, so a new one that fails leaves masking off instead of keeping
    // the former filter.
    code_.reset();
    reported_ = false;
    if (expression.empty()) return false;

    // Built in a local and moved to code_ only when complete, so an early return or an exception
    // leaves the filter inactive.
    auto pcre = std::make_unique<Pcre>();
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    // \C could cut a character in two and leave a match that is not whole characters.
    pcre->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()), expression.size(),
                               PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_NEVER_BACKSLASH_C,
                               &error, &errorOffset, nullptr);
    if (pcre->code == nullptr) {
        report(WordFilterProblem::Kind::DoesNotCompile,
               pcreMessage(error) + " at offset " + std::to_string(errorOffset));
        return false;
    }
    pcre->context = pcre2_match_context_create(nullptr);
    pcre->data = pcre2_match_data_create_from_pattern(pcre->code, nullptr);
    if (pcre->context == nullptr || pcre->data == nullptr) throw std::bad_alloc();
    pcre2_set_match_limit(pcre->context, limits_.match);
    pcre2_set_depth_limit(pcre->context, limits_.depth);
    code_ = std::move(pcre);
    return true;
}

void WordFilter::collectMatches(std::string_view text) {
    matches_.clear();
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    std::size_t offset = 0;
    // The end position is searched as well, since an expression may match emptily there.
    while (offset <= text.size()) {
        const int rc =
            pcre2_match(code_->code, subject, text.size(), offset, 0, code_->data, code_->context);
        if (rc < 0) {
            // Matches found before the limit are still masked; the rest of the line is not.
            if (isLimitError(rc)) report(WordFilterProblem::Kind::LimitReached, pcreMessage(rc));
            return;
        }
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(code_->data);
        const std::size_t start = ovector[0];
        const std::size_t end = ovector[1];
        if (end > start && end <= text.size()) {
            const std::string_view found = text.substr(start, end - start);
            // Compared by text, not by position, because apply replaces every occurrence of a
            // recorded word in one pass.
            const bool known = std::any_of(matches_.begin(), matches_.end(), [&](const auto& m) {
                return text.substr(m.first, m.second) == found;
            });
            if (!known) matches_.emplace_back(start, end - start);
        }
        // An empty match (or one that ends where the search began) moves on by one character.
        std::size_t next = (end > start && end > offset) ? end : std::max(offset, end) + 1;
        while (next < text.size() && isContinuationByte(text[next])) ++next;
        offset = next;
    }
}

std::string WordFilter::apply(std::string_view text) {
    std::string out(text);
    if (!code_) return out;
    collectMatches(text);
    // Later words are searched in text that is already masked. In "ab abc" with matches "ab" and
    // "abc", the first pass gives "XX XXc", and "abc" is then no longer found.
    for (const auto& [matchOffset, matchLength] : matches_) {
        const std::string_view word = text.substr(matchOffset, matchLength);
        const std::size_t xCount = characterCount(word);
        scratch_.clear();
        std::size_t from = 0;
        for (std::size_t at = out.find(word); at != std::string::npos; at = out.find(word, from)) {
            scratch_.append(out, from, at - from);
            scratch_.append(xCount, 'X');
            from = at + word.size();
        }
        // Words are never empty, so from is still 0 only if nothing was replaced, and out stays as
        // it is.
        if (from == 0) continue;
        scratch_.append(out, from, std::string::npos);
        out.swap(scratch_);
    }
    return out;
}

}  // namespace kiv
