#pragma once

namespace kiv::e2e {

// How long a test waits for one step: far above what a step takes, so that a busy machine
// does not fail a test; only a failing test waits this long.
inline constexpr int kPatienceMs = 20000;

}  // namespace kiv::e2e
