// Runs the built kivbot as a script would: commands on standard input, JSON lines out.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// `input` becomes a printf format inside single quotes, so it must hold no single quote or percent
// sign, and a line end is written as backslash n for printf to expand. If the pipe cannot be
// opened the result is empty, which the size checks of the callers catch.
std::vector<std::string> runBot(const std::string& input, const std::string& arguments) {
    const std::string command = "printf '" + input + "' | " KIVBOT_PATH " " + arguments;
    std::vector<std::string> lines;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return lines;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
    }
    ::pclose(pipe);
    return lines;
}

TEST(Kivbot, ReportsItsHallServersAndAnswersCommandsUntilQuit) {
    const auto lines =
        runBot("hello\\nquit\\nignored\\n", "--home " KIV_PROGRAM_FOLDER " --hall 127.0.0.1:24000");
    // Three lines answer three commands: ready, the error for hello, and bye. The command after
    // quit yields nothing.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], R"({"event":"ready","home":")" KIV_PROGRAM_FOLDER
                        R"(","hallServers":["127.0.0.1:24000"]})");
    EXPECT_EQ(lines[1], R"({"event":"error","message":"unknown command","command":"hello"})");
    EXPECT_EQ(lines[2], R"({"event":"bye"})");
}

TEST(Kivbot, TakesTheHallListFromTheKeyLibraryAndStopsAtEndOfInput) {
    // With empty input the bot meets the end of its input at once and must still say bye.
    const auto lines = runBot("", "--home " KIV_PROGRAM_FOLDER);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(R"("hallServers":["127.0.0.1:23456"])"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], R"({"event":"bye"})");
}

}  // namespace
