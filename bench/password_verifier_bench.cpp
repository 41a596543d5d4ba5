#include <benchmark/benchmark.h>

#include "foundation/Md5.h"
#include "server/PasswordVerifier.h"

namespace {

// The cost of one login check on the hall: it bounds logins per second per core.
void BM_CheckPasswordVerifier(benchmark::State& state) {
    const std::string digest = kiv::md5Hex("demo1234");
    const std::string verifier = kiv::makePasswordVerifier(digest);
    for (auto _ : state) benchmark::DoNotOptimize(kiv::checkPasswordVerifier(verifier, digest));
}
BENCHMARK(BM_CheckPasswordVerifier)->Unit(benchmark::kMillisecond);

}  // namespace
