// A source readied at Run, as a capture card is set to the standard its input receives: the graph
// readies it once per run, before it reads the source's format, so the stream has the format the
// source has once readied (720 x 480 after a card in PAL was set to NTSC).
#include "tests/media/GraphFixture.h"
#include "tests/media/TestCaptureFilter.h"

namespace {

using namespace graphtest;
using media::gst::GstCapsRef;
using media::gst::GstElementRef;

class ReadiedSource final : public TestCaptureFilter {
  public:
    static ComPtr<ReadiedSource> Make() {
        return ComPtr<ReadiedSource>::adopt(new ReadiedSource());
    }
    void PrepareToStream() override {
        ++readied;
        height = 480;
    }
    GstElementRef CreateSourceElement(std::string&) override {
        return ParseSourceBin("videotestsrc is-live=true pattern=red ! capsfilter caps=\"" +
                              Caps() + "\"");
    }
    GstCapsRef SourceCaps() override { return GstCapsRef(gst_caps_from_string(Caps().c_str())); }

    int readied = 0;
    int height = 576;

  private:
    ReadiedSource() : TestCaptureFilter("Readied Source", "test:readied-source") {}
    std::string Caps() const {
        return "video/x-raw,format=YUY2,width=720,height=" + std::to_string(height) +
               ",framerate=25/1";
    }
};

class Readied : public GraphFixture {
  protected:
    LONG ConnectedHeight() {
        AM_MEDIA_TYPE connected{};
        EXPECT_EQ(grabber->GetConnectedMediaType(&connected), S_OK);
        const LONG height =
            reinterpret_cast<const VIDEOINFOHEADER*>(connected.pbFormat)->bmiHeader.biHeight;
        FreeMediaType(connected);
        return height;
    }
};

TEST_F(Readied, EachRunReadiesTheSourceBeforeItReadsItsFormat) {
    auto readied = ReadiedSource::Make();
    ASSERT_EQ(Render(ComPtr<IBaseFilter>(readied.get())), S_OK);
    EXPECT_EQ(readied->readied, 0);
    EXPECT_EQ(ConnectedHeight(), 576);

    Embed();
    ASSERT_EQ(control->Run(), S_OK);
    EXPECT_EQ(readied->readied, 1);
    EXPECT_EQ(ConnectedHeight(), 480);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FramesPainted() >= 1; }, 5000));
    EXPECT_TRUE(IsRed(CentreOfVideo()));

    EXPECT_EQ(control->Run(), S_OK);  // already running: nothing readied again
    EXPECT_EQ(readied->readied, 1);
    ASSERT_EQ(control->StopWhenReady(), S_OK);
    ASSERT_EQ(control->Run(), S_OK);
    EXPECT_EQ(readied->readied, 2);
    readied.reset();
}

}  // namespace

int main(int argc, char** argv) {
    return graphtest::RunGraphTests(argc, argv);
}
