// The entry of the window tests: a real window when there is a display, Qt's offscreen one
// otherwise, with the program's media classes registered. Built with WINDOW_TESTS_ON_WESTON, the
// same tests run on a weston of the program's own with Qt's wayland platform (the window tests
// skip where none starts).
#include <gtest/gtest.h>

#include <cstdlib>

#include "capture/media/Register.h"
#include "tests/gui/WindowFixture.h"
#include "tests/wayland/Weston.h"
#include "vcl/Forms.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
#ifdef WINDOW_TESTS_ON_WESTON
    // Large enough for the window and its decorations below weston's panel.
    // Never stopped here: it goes once this process has, as Qt stays connected to it until then.
    static auto* compositor = new wayland::Weston;
    if (compositor->Start(1280, 1024))
        setenv("QT_QPA_PLATFORM", "wayland", 1);
    else
        gui::SkipEveryWindowTest("weston could not start");
#endif
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    media::RegisterGStreamerClasses();
    media::WaitForPluginPreload();  // the tests change the environment
    Application->Initialize();
    return RUN_ALL_TESTS();
}
