#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "tests/fakes/PipedProcess.h"

namespace kiv::testing {

// One kivbot process with every line it wrote so far.
struct BotUnderTest {
    std::unique_ptr<PipedProcess> process;
    std::vector<std::string> seen;

    void send(const std::string& line) { process->send(line); }
    // The next line holding `text`; empty when none came.
    std::string waitFor(const std::string& text,
                        std::chrono::milliseconds patience = PipedProcess::kPatience) {
        return process->waitFor(text, seen, patience) ? seen.back() : std::string();
    }
    std::size_t count(const std::string& text) const {
        std::size_t found = 0;
        for (const std::string& line : seen) found += line.find(text) != std::string::npos;
        return found;
    }
    bool sawAny(const std::string& text) const { return count(text) > 0; }
    // For events whose order against others is not fixed: one seen already, or the next.
    bool sawOrWaitsFor(const std::string& text) {
        return sawAny(text) || process->waitFor(text, seen);
    }
    // Every line, where the test's printer would shorten a long list.
    std::string history() const {
        std::string text;
        for (const std::string& line : seen) text += line + "\n";
        return text;
    }
};

inline bool holds(const std::string& line, const std::string& part) {
    return line.find(part) != std::string::npos;
}

}  // namespace kiv::testing
