// The Qt windows' test programs end without the process's teardown: the application object is
// kept to the very end on purpose, and the web engine's own threads still run when the tests
// are over, so its exit handlers could free memory those threads are using.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/app/GuiSupport.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    kiv::removeFreshFolders();
    std::fflush(nullptr);
    std::_Exit(result);
}
