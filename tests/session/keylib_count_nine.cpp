#include <cstring>

// A key library that claims nine entries in a record that has room for six; each entry holds
// text that does not decrypt. It writes only within the 610 bytes it is given.
extern "C" __attribute__((visibility("default"))) void KeyClient(unsigned char* record) {
    std::memset(record, 0, 610);
    record[0] = 9;
    for (int i = 0; i < 6; ++i) {
        unsigned char* entry = record + 4 + 101 * i;
        entry[0] = 100;
        std::memset(entry + 1, 'z', 100);
    }
}
