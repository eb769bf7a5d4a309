// Long use: a thousand alternating presses of "1" and "2" with a virtual camera in a real window.
#include <QTest>
#include <cstdio>
#include <fstream>
#include <string>

#include "capture/media/Register.h"
#include "tests/gui/WindowFixture.h"

using namespace gui;

namespace {

// Resident memory of this process in KiB.
long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

// Under a sanitizer resident memory says nothing about leaks: AddressSanitizer holds freed memory
// back (LeakSanitizer checks that build for leaks), ThreadSanitizer keeps shadow and history for
// every allocation.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kResidentMemoryComparable = false;
#else
constexpr bool kResidentMemoryComparable = true;
#endif

}  // namespace

TEST_F(WindowTest, AThousandPressesEachEndWithThePictureInThePressedPanel) {
    constexpr int kPresses = 1000;
    SetTestCamera("pattern=ball");
    Open();
    ASSERT_TRUE(WaitForFrames(form->Panel_CCD1, 1));
    long residentAt50 = 0;
    for (int press = 1; press <= kPresses; ++press) {
        const bool right = press % 2 == 1;
        (right ? form->Button2 : form->Button1)->Click();
        TPanel* shown = right ? form->Panel_CCD2 : form->Panel_CCD1;
        TPanel* other = right ? form->Panel_CCD1 : form->Panel_CCD2;
        ASSERT_TRUE(WaitForFrames(shown, 1)) << "press " << press;
        ASSERT_EQ(VideoWindowIn(other), nullptr) << "press " << press;
        if (press == 50) residentAt50 = ResidentKiB();
    }
    const long residentAtEnd = ResidentKiB();
    if (kResidentMemoryComparable) {
        EXPECT_LE(residentAtEnd - residentAt50, 2048)
            << "KiB after press 50: " << residentAt50 << ", after the last: " << residentAtEnd;
    }
    form->Close();
    EXPECT_EQ(media::LiveObjectCount(), 0);
    EXPECT_TRUE(Messages().empty());
}
