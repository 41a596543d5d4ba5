#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kiv {

// Why the filter stopped masking.
struct WordFilterProblem {
    enum class Kind { DoesNotCompile, LimitReached };
    Kind kind;
    std::string detail;
};

// Bounds of one search of the word filter.
struct WordFilterLimits {
    std::uint32_t match = 100'000;  // calls of the matcher's inner function
    std::uint32_t depth = 1'000;    // nested backtracking points
};

// The word filter of the chat views: one regular expression, received from the hall server
// at login, whose matches are masked with one "X" per character. The expression is foreign
// input, so it runs in UTF-8 mode under match and depth limits: a line that would make it
// backtrack without end is shown unmasked instead of hanging the client. An expression that
// does not compile leaves filtering off. Each problem is reported once per expression.
class WordFilter {
public:
    using ProblemReport = std::function<void(const WordFilterProblem&)>;

    WordFilter();
    explicit WordFilter(ProblemReport report, WordFilterLimits limits = {});
    ~WordFilter();
    WordFilter(const WordFilter&) = delete;
    WordFilter& operator=(const WordFilter&) = delete;

    // Empty turns masking off. Returns whether masking is on afterwards.
    bool setExpression(std::string_view expression);
    bool isActive() const { return code_ != nullptr; }

    // Every distinct whole match, in order of first occurrence, replaced wherever its text
    // occurs (case-sensitive) by as many "X" as it has characters.
    std::string apply(std::string_view text);

private:
    struct Pcre;

    void collectMatches(std::string_view text);
    void report(WordFilterProblem::Kind kind, std::string detail);

    ProblemReport report_;
    WordFilterLimits limits_;
    std::unique_ptr<Pcre> code_;
    bool reported_ = false;
    // Reused from line to line: distinct matches as (offset, length) in the current text.
    std::vector<std::pair<std::size_t, std::size_t>> matches_;
    std::string scratch_;
};

}  // namespace kiv
