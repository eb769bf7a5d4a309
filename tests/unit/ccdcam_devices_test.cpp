// The device listing that precedes every opening: labels, numbering, the 100-byte name rule and
// the recorded status.
#include <clocale>
#include <string>

#include "tests/unit/CamFixture.h"

using ::testing::IsEmpty;

namespace {

// The description stays unset, so the listing falls back on the friendly name.
fake::Device Named(std::u16string friendlyName) {
    fake::Device d;
    d.friendlyName = std::move(friendlyName);
    return d;
}

fake::Device Described(std::u16string description, std::u16string friendlyName) {
    fake::Device d;
    d.description = std::move(description);
    d.friendlyName = std::move(friendlyName);
    return d;
}

fake::Device Nameless() {
    fake::Device d;
    // A default device carries a friendly name, so it has to be removed for both reads to fail.
    d.friendlyName.reset();
    return d;
}

// Counts UTF-16 units, not bytes: U+CE74 repeated 34 times is 34 units here but 102 bytes once
// converted to UTF-8.
std::u16string Repeat(std::u16string_view unit, int times) {
    std::u16string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

std::string RepeatBytes(std::string_view unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

struct ListingCase {
    const char* name;
    std::vector<fake::Device> devices;
    std::string label;  // the last label formed
    // What EnumDevices returns. It reflects the last status recorded, so a nameless device gives
    // false when it comes last, but true when a readable device follows.
    bool result;
    // A listing that reaches the end asks once more than there are devices, so three devices take
    // four calls. One ended by a name stops asking at that device, and one that gets no enumerator
    // does not ask at all.
    int nexts;  // how many times the listing asked for a device
    const char* scriptKey = nullptr;
    HRESULT scriptStatus = S_OK;
    const char* locale = "C.UTF-8";
};

const std::string kHangul = "\xec\xb9\xb4";  // one syllable, 3 bytes in UTF-8

// The limit counts converted bytes, not characters: 33 syllables of 3 bytes plus one x make
// exactly 100 and are kept, while 34 syllables make 102 and end the listing. An empty name ends it
// too, and the result is still true. A device without a name or a property bag is only passed over
// and uses up its number, so the next one is CAM2.
const ListingCase kListingCases[] = {
    {"DescriptionBeforeFriendlyName",
     {Described(u"Capture card", u"Camera")},
     "CAM1 : Capture card",
     true,
     2},
    {"FriendlyNameWithoutDescription", {Named(u"Camera")}, "CAM1 : Camera", true, 2},
    {"EveryDeviceTakesANumber", {Named(u"A"), Named(u"B"), Named(u"C")}, "CAM3 : C", true, 4},
    {"NamelessDeviceGetsNoLabelButANumber",
     {Nameless(), Named(u"Second")},
     "CAM2 : Second",
     true,
     3},
    {"NamelessLastDeviceRecordsTheFailedRead",
     {Named(u"First"), Nameless()},
     "CAM1 : First",
     false,
     3},
    {"PropertyBagUnavailableSkipsTheDevice",
     {Named(u"First"), Named(u"Second")},
     "CAM2 : Second",
     true,
     3,
     "Device0.BindToStorage",
     E_FAIL},
    {"NameOfMoreThan100BytesEndsTheListing",
     {Named(u"First"), Named(Repeat(u"x", 101)), Named(u"Third")},
     "CAM1 : First",
     true,
     2},
    {"EmptyNameEndsTheListing",
     {Named(u"First"), Named(u""), Named(u"Third")},
     "CAM1 : First",
     true,
     2},
    {"NameOfExactly100Bytes",
     {Named(Repeat(u"x", 100))},
     "CAM1 : " + std::string(100, 'x'),
     true,
     2},
    {"NonAsciiNameInTheLocaleCharacterSet",
     {Named(u"\uce74\uba54\ub77c 1")},
     "CAM1 : \xec\xb9\xb4\xeb\xa9\x94\xeb\x9d\xbc 1",
     true,
     2},
    {"MultibyteNameOfExactly100Bytes",
     {Named(Repeat(u"\uce74", 33) + u"x")},
     "CAM1 : " + RepeatBytes(kHangul, 33) + "x",
     true,
     2},
    {"MultibyteNameOver100BytesEndsTheListing",
     {Named(u"First"), Named(Repeat(u"\uce74", 34))},
     "CAM1 : First",
     true,
     2},
    {"NonAsciiInTheCLocaleBecomesQuestionMarks",
     {Named(u"\uce74\uba54\ub77c")},
     "CAM1 : ???",
     true,
     2,
     nullptr,
     S_OK,
     "C"},
    {"NoDeviceIsTheEmptyCategory", {}, "", false, 0},
    {"FailingEnumeratorCreation",
     {Named(u"A")},
     "",
     false,
     0,
     "SystemDeviceEnum.Create",
     REGDB_E_CLASSNOTREG},
    {"FailingCategoryEnumeration",
     {Named(u"A")},
     "",
     false,
     0,
     "DevEnum.CreateClassEnumerator",
     E_FAIL},
};

class ListingTest : public CamParamTest<ListingCase> {
  protected:
    void SetUp() override {
        // The name is copied into a string because the pointer from setlocale may be overwritten
        // by the next call, which follows at once.
        saved_ = std::setlocale(LC_CTYPE, nullptr);
        // Name conversion depends on LC_CTYPE, so a locale that is not installed must fail here
        // and not as a wrong label later.
        ASSERT_NE(std::setlocale(LC_CTYPE, GetParam().locale), nullptr);
    }
    void TearDown() override {
        // The locale belongs to the whole process, so it must be restored or later tests would
        // convert names differently.
        std::setlocale(LC_CTYPE, saved_.c_str());
        // This override hides the fixture's teardown, so the close and the reference check have to
        // be called explicitly.
        CamParamTest::TearDown();
    }

  private:
    std::string saved_;
};

TEST_P(ListingTest, LabelsNumbersAndStatus) {
    const ListingCase& c = GetParam();
    platform.devices = c.devices;
    if (c.scriptKey != nullptr) platform.Script(c.scriptKey, c.scriptStatus);

    EXPECT_EQ(cam.EnumDevices(), c.result);

    EXPECT_EQ(std::string(cam.DeviceLabel()), c.label);
    EXPECT_EQ(platform.Count("Enum.Next(1)"), c.nexts);
    // Listing alone builds no graph: the enumerator, devices and property bags are all given back
    // before it returns.
    EXPECT_THAT(platform.Live(), IsEmpty());
    EXPECT_FALSE(cam.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Listing, ListingTest, ::testing::ValuesIn(kListingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CamTest, ListingReadsDescriptionThenFriendlyName) {
    platform.devices = {Named(u"Camera")};

    cam.EnumDevices();

    // The second read happens because this device has no description. The bag is released once
    // both reads are done.
    EXPECT_THAT(platform.Lines("Bag0."),
                ::testing::ElementsAre("Bag0.Read(Description)", "Bag0.Read(FriendlyName)",
                                       "Bag0.Release()"));
}

TEST_F(CamTest, EachListingStartsWithAnEmptyLabel) {
    platform.devices = {Named(u"Camera")};
    cam.EnumDevices();
    // Makes sure there is a label to clear; otherwise the empty one below would prove nothing.
    ASSERT_STREQ(cam.DeviceLabel(), "CAM1 : Camera");

    platform.devices = {};
    cam.EnumDevices();

    EXPECT_STREQ(cam.DeviceLabel(), "");
}

}  // namespace
