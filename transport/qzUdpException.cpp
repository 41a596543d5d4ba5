/*
 * Builds the exception's final text before the runtime_error base stores it.
 */
#include "transport/qzUdpException.h"

#include <string>

namespace kiv {
namespace {

std::string withCode(std::string_view text, int code) {
    std::string message(text);
    const auto at = message.find("%d");
    // Text without a placeholder passes unchanged; its code stays readable through code().
    if (at != std::string::npos) message.replace(at, 2, std::to_string(code));
    return message;
}

}  // namespace

TUDPException::TUDPException(std::string_view text, int code)
    : std::runtime_error(withCode(text, code)), code_(code) {}

}  // namespace kiv
