#pragma once

#include <string>
#include <string_view>

namespace kiv {

// The location text of a dotted IPv4 address: loopback and private ranges are named, every
// other address (and anything that is not an address) is unknown, as no location data ships.
std::string ipLocation(std::string_view dottedAddress);

}  // namespace kiv
