/*
 * Runs the key tool as a child process and checks its exit code and what it prints. runTool
 * gathers both into a ToolRun. Two tests decrypt the printed lines and expect the arguments back,
 * and a parameterised suite expects refused arguments to give a set code and no output.
 */
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/AesText.h"
#include "foundation/DeploySettings.h"
#include "tests/foundation/TempFolder.h"

namespace kiv {
namespace {

struct ToolRun {
    int exitCode = -1;
    std::vector<std::string> lines;
};

ToolRun runTool(const std::string& arguments) {
    // The shell splits the arguments at spaces, so one string can hold several. Messages on
    // standard error are dropped and never count as lines.
    const std::string command = std::string(KIV_KEYTOOL) + " " + arguments + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string output;
    std::array<char, 256> chunk{};
    // Reading to the end before pclose keeps the child from blocking on a full pipe.
    while (const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe))
        output.append(chunk.data(), n);
    ToolRun run;
    const int status = ::pclose(pipe);
    // A command that did not exit normally gives -1, which no test here expects.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) run.lines.push_back(line);
    return run;
}

TEST(Kivkeytool, HallEntriesDecryptUnderTheHallListKey) {
    const ToolRun run = runTool("hall 127.0.0.1 hall.kivroom.example");
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines.size(), 2u);
    EXPECT_EQ(decryptText(run.lines[0], deploy_defaults::kHallListKey), "127.0.0.1");
    EXPECT_EQ(decryptText(run.lines[1], deploy_defaults::kHallListKey), "hall.kivroom.example");
}

TEST(Kivkeytool, CredentialsUseTheKeysOfTheHomeFolder) {
    TempFolder home;
    // Both keys come from this file alone, so decrypting with them shows that --home was followed.
    home.writeFile("Deploy.ini", "[Keys]\nUserIdKey=UUUUUUUUUUUU\nPasswordKey=pppppp\n");
    const ToolRun run = runTool("--home " + home.path().string() + " credentials 10086 abcdef");
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines.size(), 2u);
    EXPECT_EQ(decryptText(run.lines[0], "UUUUUUUUUUUU"), "10086");
    EXPECT_EQ(decryptText(run.lines[1], "pppppp"), "abcdef");
}

struct RefusedCase {
    const char* arguments;
    int exitCode;
};

class KivkeytoolRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(KivkeytoolRefuses, WithoutPrintingAnything) {
    const ToolRun run = runTool(GetParam().arguments);
    EXPECT_EQ(run.exitCode, GetParam().exitCode);
    EXPECT_TRUE(run.lines.empty());
}

// Code 2 goes with calls that lack something, such as credentials with one value. Code 1 goes with
// values that are present but refused, such as the number 12x or a text of 33 characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, KivkeytoolRefuses,
    ::testing::Values(RefusedCase{"", 2}, RefusedCase{"keys", 2}, RefusedCase{"hall", 2},
                      RefusedCase{"--home", 2}, RefusedCase{"hall a b c d e f g", 1},
                      RefusedCase{"hall abcdefghijklmnopqrstuvwxyz0123456789", 1},
                      RefusedCase{"credentials 12x abc", 1}, RefusedCase{"credentials 12", 2},
                      RefusedCase{"credentials 12 0123456789abcdef0123456789abcdef0", 1}));

}  // namespace
}  // namespace kiv
