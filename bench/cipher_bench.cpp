// Message cipher throughput against a one-block-at-a-time TEA loop, memcpy and AES-128-ECB on
// the same record sizes: a 75-byte chat message, an 800-byte room list page, a 64 KiB bulk
// record.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/kivEncrypt.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// All 32 characters go to kiv::TEncrypt, while the reference TEA copies only the first 16 bytes as
// its key and AES-128 reads the same 16.
constexpr char kKeyText[] = "0123456789abcdef0123456789abcdef";

// Fills the buffer with a repeatable sequence, 7, 38, 69 and so on modulo 256, so that runs work
// on the same input.
Bytes pattern(std::size_t length) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return bytes;
}

// Rounds up to a whole number of blocks: 75 with a block of 8 gives 82 / 8 = 10 blocks, so 80,
// while 800 stays 800.
std::size_t paddedTo(std::size_t length, std::size_t block) {
    return (length + block - 1) / block * block;
}

// The published reference loop, one block at a time, as the yardstick.
void referenceEncryptBlock(std::uint32_t* v, const std::uint32_t* k) {
    std::uint32_t v0 = v[0], v1 = v[1], sum = 0;
    for (int i = 0; i < 32; ++i) {
        sum += 0x9E3779B9;
        v0 += ((v1 << 4) + k[0]) ^ (v1 + sum) ^ ((v1 >> 5) + k[1]);
        // This half already uses the new v0, so decryption has to undo v1 before v0. The unsigned
        // arithmetic wraps modulo 2^32, which is what makes the subtractions exact inverses.
        v1 += ((v0 << 4) + k[2]) ^ (v0 + sum) ^ ((v0 >> 5) + k[3]);
    }
    v[0] = v0;
    v[1] = v1;
}

void referenceDecryptBlock(std::uint32_t* v, const std::uint32_t* k) {
    // The sum after 32 encryption rounds: 32 * 0x9E3779B9 cut to 32 bits. Decryption starts here
    // and counts back to 0.
    std::uint32_t v0 = v[0], v1 = v[1], sum = 0xC6EF3720;
    for (int i = 0; i < 32; ++i) {
        v1 -= ((v0 << 4) + k[2]) ^ (v0 + sum) ^ ((v0 >> 5) + k[3]);
        v0 -= ((v1 << 4) + k[0]) ^ (v1 + sum) ^ ((v1 >> 5) + k[1]);
        sum -= 0x9E3779B9;
    }
    v[0] = v0;
    v[1] = v1;
}

// Works in place and needs a length that is a multiple of 8, since the last step copies a full 8
// bytes whatever is left. Taking Block as a template argument lets the compiler inline it into the
// loop.
template <void (*Block)(std::uint32_t*, const std::uint32_t*)>
void referenceBlocks(std::uint8_t* data, std::size_t length, const std::uint32_t* key) {
    for (std::size_t offset = 0; offset < length; offset += 8) {
        std::uint32_t v[2];
        // Copying through v avoids reading a byte buffer through a uint32_t pointer, which
        // alignment and aliasing rules forbid.
        std::memcpy(v, data + offset, 8);
        Block(v, key);
        std::memcpy(data + offset, v, 8);
    }
}

void BM_TeaEncrypt(benchmark::State& state) {
    const kiv::TEncrypt cipher(kKeyText);
    const Bytes plain = pattern(static_cast<std::size_t>(state.range(0)));
    Bytes out;
    for (auto _ : state) {
        cipher.encrypt(plain.data(), plain.size(), out);
        benchmark::DoNotOptimize(out.data());
    }
    // The rate counts the record's own bytes, not padding or framing, so the benchmarks can be
    // compared size by size.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_TeaDecrypt(benchmark::State& state) {
    const kiv::TEncrypt cipher(kKeyText);
    Bytes framed = pattern(static_cast<std::size_t>(state.range(0)));
    // Encrypts in place before timing starts, so the loop has a valid message to decrypt.
    cipher.encrypt(framed);
    Bytes out;
    for (auto _ : state) {
        cipher.decrypt(framed.data(), framed.size(), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

template <void (*Block)(std::uint32_t*, const std::uint32_t*)>
void BM_ReferenceTea(benchmark::State& state) {
    std::uint32_t key[4];
    std::memcpy(key, kKeyText, sizeof key);
    const auto length = static_cast<std::size_t>(state.range(0));
    const Bytes plain = pattern(length);
    Bytes work(paddedTo(length, 8), 0);
    for (auto _ : state) {
        // The blocks are transformed in place, so each iteration copies the plain bytes in again;
        // that copy is part of the measured time.
        std::memcpy(work.data(), plain.data(), length);
        referenceBlocks<Block>(work.data(), work.size(), key);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Memcpy(benchmark::State& state) {
    const Bytes source = pattern(static_cast<std::size_t>(state.range(0)));
    Bytes target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        // Makes the compiler treat the copied bytes as observed, so it cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Aes128EcbEncrypt(benchmark::State& state) {
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
        EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    EVP_EncryptInit_ex(context.get(), EVP_aes_128_ecb(), nullptr,
                       reinterpret_cast<const unsigned char*>(kKeyText), nullptr);
    // The input is already whole 16-byte blocks, so without padding EVP_EncryptUpdate yields all
    // the output and no final call is needed.
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    const Bytes plain = pattern(paddedTo(static_cast<std::size_t>(state.range(0)), 16));
    Bytes out(plain.size() + 16);
    for (auto _ : state) {
        int written = 0;
        EVP_EncryptUpdate(context.get(), out.data(), &written, plain.data(),
                          static_cast<int>(plain.size()));
        benchmark::DoNotOptimize(written);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void recordSizes(benchmark::internal::Benchmark* b) {
    b->Arg(75)->Arg(800)->Arg(64 << 10);
}

BENCHMARK(BM_TeaEncrypt)->Apply(recordSizes);
BENCHMARK(BM_TeaDecrypt)->Apply(recordSizes);
BENCHMARK_TEMPLATE(BM_ReferenceTea, referenceEncryptBlock)->Apply(recordSizes);
BENCHMARK_TEMPLATE(BM_ReferenceTea, referenceDecryptBlock)->Apply(recordSizes);
BENCHMARK(BM_Memcpy)->Apply(recordSizes);
BENCHMARK(BM_Aes128EcbEncrypt)->Apply(recordSizes);

}  // namespace
