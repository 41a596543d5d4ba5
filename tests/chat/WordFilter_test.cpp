#include "chat/WordFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kiv {
namespace {

struct MaskCase {
    const char* expression;
    std::string text;
    std::string masked;
};

TEST(WordFilter, MasksEveryOccurrenceOfEachMatchWithOneXPerCharacter) {
    const MaskCase cases[] = {
        // Two words, each by its own length; the space between them stays.
        {"坏蛋|stupid", "坏蛋 stupid", "XX XXXXXX"},
        {"坏蛋|stupid", "you 坏蛋, stupid 坏蛋!", "you XX, XXXXXX XX!"},
        // Each distinct match is replaced where its text stands, case-sensitively.
        {"(?i)bad", "bad BAD Bad", "XXX XXX XXX"},
        {"bad", "bad Bad", "XXX Bad"},
        // A match replaces its text also where the expression itself would not match it.
        {"bad(?=!)", "bad! bad", "XXX! XXX"},
        // Empty matches mask nothing and the search still moves on.
        {"x*", "axxb x", "aXXb X"},
        {"", "unchanged 坏蛋", "unchanged 坏蛋"},
        // Broken UTF-8 in a line does not stop masking in its valid parts.
        {"坏蛋", "\xff坏蛋\xfe", "\xffXX\xfe"},
    };
    for (const auto& c : cases) {
        WordFilter filter;
        filter.setExpression(c.expression);
        EXPECT_EQ(filter.apply(c.text), c.masked) << c.expression << " on " << c.text;
    }
}

TEST(WordFilter, CatastrophicExpressionIsStoppedByTheLimitAndReportedOnce) {
    std::vector<WordFilterProblem> problems;
    WordFilter filter([&](const WordFilterProblem& p) { problems.push_back(p); });
    ASSERT_TRUE(filter.setExpression("(a+)+$"));
    // Without a limit this search backtracks through 2^40 ways and never ends.
    const std::string line = std::string(40, 'a') + "b";
    EXPECT_EQ(filter.apply(line), line);
    EXPECT_EQ(filter.apply(line), line);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].kind, WordFilterProblem::Kind::LimitReached);
    // Lines the expression handles quickly are still masked.
    EXPECT_EQ(filter.apply("aa"), "XX");
}

TEST(WordFilter, DeepNestingIsStoppedByTheDepthLimit) {
    std::vector<WordFilterProblem> problems;
    WordFilter filter([&](const WordFilterProblem& p) { problems.push_back(p); },
                      WordFilterLimits{10'000'000, 50});
    ASSERT_TRUE(filter.setExpression("(?:a|b)*c"));
    const std::string line = std::string(5000, 'a') + "c";
    EXPECT_EQ(filter.apply(line), line);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].kind, WordFilterProblem::Kind::LimitReached);
}

TEST(WordFilter, ExpressionThatDoesNotCompileDisablesFilteringAndIsReportedOnce) {
    std::vector<WordFilterProblem> problems;
    WordFilter filter([&](const WordFilterProblem& p) { problems.push_back(p); });
    EXPECT_FALSE(filter.setExpression("(坏蛋"));
    EXPECT_FALSE(filter.isActive());
    EXPECT_EQ(filter.apply("(坏蛋 坏蛋"), "(坏蛋 坏蛋");
    EXPECT_EQ(filter.apply("坏蛋"), "坏蛋");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].kind, WordFilterProblem::Kind::DoesNotCompile);
    EXPECT_FALSE(problems[0].detail.empty());

    // A later good expression turns masking back on; a later bad one is reported again.
    EXPECT_TRUE(filter.setExpression("坏蛋"));
    EXPECT_EQ(filter.apply("坏蛋"), "XX");
    EXPECT_FALSE(filter.setExpression("a{2,1}"));
    EXPECT_EQ(problems.size(), 2u);
}

TEST(WordFilter, BrokenUtf8ExpressionDoesNotCompile) {
    WordFilter filter;
    EXPECT_FALSE(filter.setExpression("\xc3("));
    EXPECT_FALSE(filter.setExpression("\\C"));
    EXPECT_FALSE(filter.isActive());
}

TEST(WordFilter, EmptyExpressionTurnsMaskingOff) {
    WordFilter filter;
    ASSERT_TRUE(filter.setExpression("bad"));
    EXPECT_FALSE(filter.setExpression(""));
    EXPECT_FALSE(filter.isActive());
    EXPECT_EQ(filter.apply("bad"), "bad");
}

}  // namespace
}  // namespace kiv
