#pragma once

#include <cstdint>
#include <string>

namespace kiv {

// Two dice faces as markup: each face is a 3 x 3 grid of pip cells, the cells of the thrown
// value marked "on". The classes in style.css tumble the faces through a roll and let them
// come to rest on the value, with HTML and CSS alone. A value outside 1..6 (it comes from the
// network) shows a blank face.
std::string diceMarkup(std::int32_t first, std::int32_t second);

}  // namespace kiv
