// Cost of building one chat line as the public view receives it: emoticon codes to pictures,
// the login's word filter of 50 words, then the line markup. Goal: under 20 µs per line.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "chat/ChatLines.h"
#include "chat/WordFilter.h"

namespace {

constexpr std::string_view kSmileCode = "{0123456789abcdef0123456789ABCDEF}";

// Emoticon replacement as the catalogue does it: find codes, swap known ones for a picture.
std::string fakeEmoticons(std::string_view text) {
    std::string out(text);
    for (auto at = out.find(kSmileCode); at != std::string::npos; at = out.find(kSmileCode, at)) {
        out.replace(at, kSmileCode.size(), "<IMG src=\"/opt/kiv/Picture/Face/smile.gif\">");
    }
    return out;
}

std::string fiftyWords() {
    std::string expression;
    for (int i = 0; i < 50; ++i) {
        if (i > 0) expression += '|';
        expression += (i % 2 == 0) ? "坏词" + std::to_string(i) : "badword" + std::to_string(i);
    }
    return expression;
}

const std::string kMessage = "大家好，今天的歌真好听 " + std::string(kSmileCode) +
                             " badword17 我们一起来唱吧 " + std::string(kSmileCode) +
                             " see you later, everybody!";

kiv::ChatLineArgs typicalLine() {
    kiv::ChatLineArgs line;
    line.speakerId = 123456;
    line.speakerName = "快乐的小鱼";
    line.targetId = 0;
    line.targetName = "大家";
    line.font = {"宋体", 10, 0x00FF0000, kiv::ChatFont::kBold};
    line.message = kMessage;
    line.timeText = "21:05:33";
    line.speakerPicture = "girl";
    return line;
}

void BM_ChatLine(benchmark::State& state) {
    kiv::ChatLines lines(fakeEmoticons, [](const std::string& path) {
        return path == "/opt/kiv/Picture/Resource/girl.gif";
    });
    lines.setResPath("/opt/kiv/Picture/");
    lines.setFilter(fiftyWords());
    const kiv::ChatLineArgs line = typicalLine();
    for (auto _ : state) benchmark::DoNotOptimize(lines.chatLine(line));
}
BENCHMARK(BM_ChatLine)->Unit(benchmark::kMicrosecond);

void BM_WordFilterOnly(benchmark::State& state) {
    kiv::WordFilter filter;
    filter.setExpression(fiftyWords());
    for (auto _ : state) benchmark::DoNotOptimize(filter.apply(kMessage));
}
BENCHMARK(BM_WordFilterOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
