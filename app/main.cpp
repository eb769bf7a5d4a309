// The program's entry: hands control to the application object.
#include "app/CommandLine.h"
#include "app/StandardDescriptors.h"
#include "app/frmMain.h"
#include "capture/media/Register.h"

int main(int argc, char* argv[]) {
    OpenClosedStandardDescriptors();
    // The command line's choices, passed down to the media classes below.
    media::Options options;
    if (const std::optional<int> status = AnswerOwnOptions(argc, argv, options)) return *status;
    vcl::SetCommandLine(argc, argv);
    try {
        Application->Initialize();
        // The media classes the camera object creates, installed as the platform would have them,
        // with the device -d chose as the listing's device 0, the one the camera opens.
        // After the application has set its environment: the plug-ins then load in the background
        // and read it, and a change under them is undefined.
        media::RegisterGStreamerClasses(options);
        Application->CreateForm(Form1);
        Application->Run();
    } catch (Exception& exception) {
        Application->ShowException(&exception);
    } catch (...) {
        Exception exception("");
        Application->ShowException(&exception);
    }
    return 0;
}
