// Cost of building and reading one typical request record, and of cleaning a chat line, both
// of which happen for every message a room handles.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "foundation/TextUtils.h"
#include "foundation/WireRecord.h"

namespace {

// The last text field in writeLoginLikeRecord starts at 55 with size 19, and 55 + 1 + 19 = 75: a
// text field takes one byte more than its stated size, just as 22 + 1 + 32 leads to 55.
constexpr std::size_t kRecordSize = 75;

void writeLoginLikeRecord(std::span<std::uint8_t> record, std::string_view nick) {
    kiv::RecordWriter writer(record);
    writer.putI32(0, 824156);
    writer.putI32(4, 11000);
    writer.putI32(12, 123456);
    writer.putSs(22, 32, "0123456789abcdef0123456789abcdef");
    writer.putSs(55, 19, nick);
}

void BM_WriteRecord(benchmark::State& state, std::string_view nick) {
    std::array<std::uint8_t, kRecordSize> record{};
    for (auto _ : state) {
        // The same array is overwritten in each iteration; handing its address to DoNotOptimize
        // keeps the compiler from dropping the writes as unused.
        writeLoginLikeRecord(record, nick);
        benchmark::DoNotOptimize(record.data());
    }
}
BENCHMARK_CAPTURE(BM_WriteRecord, ascii, "plain nickname");
BENCHMARK_CAPTURE(BM_WriteRecord, chinese, "中文昵称测试");

void BM_ReadRecord(benchmark::State& state, std::string_view nick) {
    std::array<std::uint8_t, kRecordSize> record{};
    // Written once before the timed loop, so that the loop measures reading alone; the offsets and
    // sizes read there must match the writer's.
    writeLoginLikeRecord(record, nick);
    const kiv::RecordReader reader(record);
    for (auto _ : state) {
        benchmark::DoNotOptimize(reader.getI32(4));
        benchmark::DoNotOptimize(reader.getSs(22, 32));
        benchmark::DoNotOptimize(reader.getSs(55, 19));
    }
}
BENCHMARK_CAPTURE(BM_ReadRecord, ascii, "plain nickname");
BENCHMARK_CAPTURE(BM_ReadRecord, chinese, "中文昵称测试");

void BM_StripTags(benchmark::State& state) {
    const std::string line =
        "<font color=#ff0000><b>欢迎</b></font> to the room, <i>everyone</i>!\r\nsecond line";
    for (auto _ : state) benchmark::DoNotOptimize(kiv::stripTagsKeepFirstLine(line));
    // Throughput counts the bytes of the input line, not of the cleaned text.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_StripTags);

}  // namespace
