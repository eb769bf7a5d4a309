#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QMessageBox>
#include <QPixmap>
#include <QString>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "logtext/LogText.h"
#include "vcl/Forms.h"
#include "vcl/MessageBoxHook.h"
#include "vcl/qt/WindowSystem.h"

TApplication* Application = new TApplication();  // lives as long as the process

namespace {

// A message box's words on standard error when there is no window system to show it.
constexpr std::size_t kMaxTitleBytes = 60;
constexpr std::size_t kMaxBodyBytes = 500;

vcl::MessageBoxHook& Hook() {
    static vcl::MessageBoxHook hook;
    return hook;
}

// The command line given to Qt; the program's name alone until SetCommandLine.
char programName[] = "ccdview";
char* defaultArguments[] = {programName, nullptr};
int commandLineCount = 1;
char** commandLine = defaultArguments;

// The program's icon on all its windows (task bars, window lists): the images of the icon named
// after the application, where the package installs them (PREFIX/share/icons beside PREFIX/bin)
// or, for a program run from its build tree, where the build makes them (share/icons beside the
// program). PNG images of the sizes an X window manager is given, read by Qt's own PNG reader
// asked for by name: the scalable icon beside them would load Qt's SVG module and its icon engine
// for a few pixels, and a reader left to find the format (as QIcon's) every image plug-in.
void SetIconOfInstallation(const std::string& name) {
    const QString program = QCoreApplication::applicationDirPath();
    const QString file = QString::fromStdString(name) + ".png";
    for (const QString& prefix : {program + "/..", program}) {
        QIcon icon;
        for (const int size : {16, 32, 64, 128}) {
            const QString side = QString::number(size);
            QFile png(prefix + "/share/icons/hicolor/" + side + "x" + side + "/apps/" + file);
            if (!png.open(QIODevice::ReadOnly)) continue;
            QImageReader reader(&png, "PNG");
            reader.setAutoDetectImageFormat(false);
            const QImage image = reader.read();
            if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
        }
        if (!icon.isNull()) {
            QApplication::setWindowIcon(icon);
            return;
        }
    }
}

// Blocks of 128 KiB and more (frames, bitmaps, the form's buffer) get pages of their own, which go
// back to the system when the block is freed. glibc raises that threshold to the largest block
// freed so far, and from then on such blocks come from the heap: the previews restarted by "1" and
// "2" then left about a megabyte of holes there that it never gave back. A threshold the user set
// (MALLOC_MMAP_THRESHOLD_, GLIBC_TUNABLES) is kept.
void KeepLargeBlocksMapped() {
#if defined(__GLIBC__)
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (std::getenv("MALLOC_MMAP_THRESHOLD_") != nullptr ||
        (tunables != nullptr && std::strstr(tunables, "mmap_threshold") != nullptr))
        return;
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

// glibc gives each thread that allocates an arena of its own, up to eight per core, each keeping
// free space of its own: the threads of Qt (its X event reader, D-Bus, the paint pool) and of
// GStreamer (the plug-in loader, each stream's) kept about 0.1 MiB more than in two. Two serve
// them: the frames and bitmaps are pages of their own (KeepLargeBlocksMapped), and the small
// blocks a thread takes and gives back per frame come mostly from its own cache, with no lock.
// A limit the user set (MALLOC_ARENA_MAX, GLIBC_TUNABLES) is kept.
void ShareMallocArenas() {
#if defined(__GLIBC__)
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (std::getenv("MALLOC_ARENA_MAX") != nullptr ||
        (tunables != nullptr && std::strstr(tunables, "arena_max") != nullptr))
        return;
    mallopt(M_ARENA_MAX, 2);
#endif
}

// Qt's raster engine and its image conversions share a large area out among the threads of Qt's
// global pool: the window's few large paints (its first, an uncovered window) and the loading of
// the photograph started eight threads on a machine with many cores, which then idled on, each
// with its stack and its malloc arena (about 30 KiB resident each). Two serve those paints; the
// video pictures are small enough for the user-interface thread alone.
void LimitPaintThreads() {
    QThreadPool::globalInstance()->setMaxThreadCount(std::min(2, QThread::idealThreadCount()));
}

}  // namespace

void vcl::SetCommandLine(int argc, char** argv) {
    if (argc < 1 || argv == nullptr) return;
    commandLineCount = argc;
    commandLine = argv;
}

vcl::MessageBoxHook vcl::SetMessageBoxHook(MessageBoxHook hook) {
    std::swap(Hook(), hook);
    return hook;
}

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() {
    // The forms go while Qt is still there.
    while (GetComponentCount() > 0) delete GetComponent(GetComponentCount() - 1);
}

void TApplication::Initialize() {
    if (QCoreApplication::instance() != nullptr) return;
    KeepLargeBlocksMapped();
    ShareMallocArenas();
    qtApplication_ = vcl::OpenWindowSystem(commandLineCount, commandLine);
    // Only closing the main form ends Run.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QString::fromStdString(Title));
    LimitPaintThreads();
    SetIconOfInstallation(Title);
}

void TApplication::FormCreated(TForm* form) {
    if (mainForm_ == nullptr) {
        mainForm_ = form;
        terminated_ = false;
    }
    form->DoCreate();
}

void TApplication::FormDestroyed(TForm* form) {
    if (form != mainForm_) return;
    mainForm_ = nullptr;
    Terminate();
}

void TApplication::Run() {
    if (mainForm_ != nullptr && !terminated_) {
        mainForm_->Show();
        if (!terminated_ && QCoreApplication::instance() != nullptr) {
            running_ = true;
            QCoreApplication::exec();
            running_ = false;
        }
    }
    // The loop is over: the forms go now, while Qt is still there to take their windows.
    while (GetComponentCount() > 0) delete GetComponent(GetComponentCount() - 1);
}

void TApplication::Terminate() {
    terminated_ = true;
    if (running_) QCoreApplication::exit(0);  // ends every loop, modal ones included
}

void TApplication::ProcessMessages() {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
}

void TApplication::ShowException(const Exception* e) {
    std::string message = e != nullptr ? e->Message : std::string();
    if (!message.empty() && message.back() != '.') message += '.';
    MessageBox(message.c_str(), Title.c_str(), MB_OK | MB_ICONERROR);
}

int TApplication::MessageBox(const char* text, const char* caption, int flags) {
    const std::string body = text != nullptr ? text : "";
    const std::string title = caption != nullptr ? caption : "";
    if (Hook()) return Hook()(body, title, flags);
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        // The text may carry outside words (a file or device name): one safe, bounded line.
        const std::string line =
            logtext::LogSafe(title, kMaxTitleBytes) + ": " + logtext::LogSafe(body, kMaxBodyBytes);
        std::fprintf(stderr, "%s\n", line.c_str());
        return IDOK;
    }
    QMessageBox box;
    box.setWindowTitle(QString::fromUtf8(title.c_str()));
    box.setText(QString::fromUtf8(body.c_str()));
    box.setTextFormat(Qt::PlainText);
    box.setIcon((flags & MB_ICONERROR) != 0 ? QMessageBox::Critical : QMessageBox::NoIcon);
    const bool withCancel = (flags & 0xF) == MB_OKCANCEL;
    box.setStandardButtons(withCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    if (withCancel) box.setEscapeButton(QMessageBox::Cancel);
    // Modal: this call returns when the box is dismissed; paints go on meanwhile.
    return box.exec() == QMessageBox::Cancel ? IDCANCEL : IDOK;
}
