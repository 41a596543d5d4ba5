#pragma once

#include <stdexcept>
#include <string_view>

namespace kiv {

// The one exception class of the transport layer: a user-visible text with the system error
// code (errno, or a byte of a proxy reply where no system call failed) filled in.
class TUDPException : public std::runtime_error {
public:
    // The first "%d" in `text` is replaced by `code`.
    explicit TUDPException(std::string_view text, int code = 0);

    int code() const noexcept { return code_; }

private:
    int code_;
};

}  // namespace kiv
