/*
 * Builds the markup of a two-dice throw by writing nine pip cells for each face, lit from a table
 * indexed by the value.
 */
#include "chat/DiceMarkup.h"

#include <array>

namespace kiv {

namespace {

// Cells of the 3 x 3 grid, row by row, that carry a pip for values 1..6.
constexpr std::array<std::array<bool, 9>, 6> kPips = {{
    {false, false, false, false, true, false, false, false, false},
    {true, false, false, false, false, false, false, false, true},
    {true, false, false, false, true, false, false, false, true},
    {true, false, true, false, false, false, true, false, true},
    {true, false, true, false, true, false, true, false, true},
    {true, false, true, true, false, true, true, false, true},
}};

// The position, 1 or 2, only selects the DiceRoll class, so the two faces can be styled apart. A
// value of 7 gives DiceValue0 and nine unlit cells.
void appendFace(std::string& out, std::int32_t value, int position) {
    const bool known = value >= 1 && value <= 6;
    out += "<span class=\"DiceFace DiceRoll";
    out += std::to_string(position);
    out += " DiceValue";
    out += known ? std::to_string(value) : std::string("0");
    out += "\">";
    for (std::size_t cell = 0; cell < 9; ++cell) {
        // The known test must come first: it stops value 0 or 7 from indexing outside the six rows
        // of the table.
        const bool on = known && kPips[static_cast<std::size_t>(value - 1)][cell];
        out += on ? "<i class=\"DicePip on\"></i>" : "<i class=\"DicePip\"></i>";
    }
    out += "</span>";
}

}  // namespace

std::string diceMarkup(std::int32_t first, std::int32_t second) {
    std::string out = "<span class=\"Dice\">";
    appendFace(out, first, 1);
    appendFace(out, second, 2);
    out += "</span>";
    return out;
}

}  // namespace kiv
