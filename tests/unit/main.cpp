// The camera tests need Qt widgets (panels, images) but no screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "vcl/Forms.h"

int main(int argc, char** argv) {
    // CTest sets the offscreen platform; this also covers running the binary by hand or listing.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    Application->Initialize();
    return RUN_ALL_TESTS();
}
