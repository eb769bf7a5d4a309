// The entry of the window tests: a real window when there is a display, Qt's offscreen one
// otherwise, with the program's media classes registered.
#include <gtest/gtest.h>

#include <cstdlib>

#include "capture/media/Register.h"
#include "vcl/Forms.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    media::RegisterGStreamerClasses();
    media::WaitForPluginPreload();  // the tests change the environment
    Application->Initialize();
    return RUN_ALL_TESTS();
}
