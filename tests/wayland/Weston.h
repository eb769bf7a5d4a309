// A weston of a test program's own (headless backend, pixman renderer, --debug so that
// weston-screenshooter may take its screen), on a socket of its own in a runtime folder of its own,
// and its screen read back. Started before the test program's QApplication and its threads, as
// Xvfb is, so that it can be paused or killed without touching another test's compositor.
// Header-only.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace wayland {

class Weston {
  public:
    Weston() = default;
    Weston(const Weston&) = delete;
    Weston& operator=(const Weston&) = delete;
    ~Weston() { Stop(); }

    // Starts weston with an output of width x height and points XDG_RUNTIME_DIR and
    // WAYLAND_DISPLAY at it, DISPLAY unset; false when none started (weston missing or failing).
    // A keeper process of its own ends it and removes its folder once Stop is called or this
    // process is gone, whichever comes first: a program whose Qt stays connected up to its end
    // (a compositor gone under Qt ends the program) leaves no weston behind.
    bool Start(int width = 1024, int height = 768) {
        char folder[] = "/tmp/ccdview-wayland-XXXXXX";
        if (mkdtemp(folder) == nullptr) return false;
        const std::string size[] = {"--width=" + std::to_string(width),
                                    "--height=" + std::to_string(height)};
        int lifeline[2], told[2];
        if (pipe2(lifeline, O_CLOEXEC) != 0) return false;
        if (pipe2(told, O_CLOEXEC) != 0) return false;
        const pid_t keeper = fork();
        if (keeper < 0) return false;
        if (keeper == 0) {
            close(lifeline[1]);
            close(told[0]);
            // No fades and zooms (what is on the screen is read back at once), no panel.
            const std::string config = std::string(folder) + "/weston.ini";
            if (FILE* ini = std::fopen(config.c_str(), "w")) {
                std::fputs(
                    "[shell]\nstartup-animation=none\nanimation=none\nclose-animation=none\n"
                    "panel-position=none\nbackground-color=0xff303030\n",
                    ini);
                std::fclose(ini);
            }
            const std::string configOption = "--config=" + config;
            const pid_t weston = fork();
            if (weston == 0) {
                setenv("XDG_RUNTIME_DIR", folder, 1);
                const int null = open("/dev/null", O_WRONLY);
                dup2(null, 1);
                dup2(null, 2);
                execlp("weston", "weston", "--backend=headless-backend.so", "--use-pixman",
                       "--debug", "--socket=video", size[0].c_str(), size[1].c_str(),
                       "--idle-time=0", configOption.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            if (weston > 0 && write(told[1], &weston, sizeof weston) == sizeof weston) {
                // Until the owner lets go (its end of the lifeline closes) or weston exits.
                pollfd owner{lifeline[0], POLLIN, 0};
                while (waitpid(weston, nullptr, WNOHANG) == 0) {
                    if (poll(&owner, 1, 100) > 0) {
                        kill(weston, SIGCONT);  // a test may have paused it
                        kill(weston, SIGTERM);
                        waitpid(weston, nullptr, 0);
                        break;
                    }
                }
            }
            close(told[1]);
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
            _exit(0);
        }
        close(lifeline[0]);
        close(told[1]);
        keeper_ = keeper;
        lifeline_ = lifeline[1];
        const bool up = WaitForSocket(std::string(folder) + "/video", told[0]);
        close(told[0]);
        if (!up) {
            Stop();
            return false;
        }
        setenv("XDG_RUNTIME_DIR", folder, 1);
        setenv("WAYLAND_DISPLAY", "video", 1);
        unsetenv("DISPLAY");
        return true;
    }

    // Ends weston and removes its folder.
    void Stop() {
        if (lifeline_ >= 0) close(lifeline_);
        lifeline_ = -1;
        if (keeper_ > 0) waitpid(keeper_, nullptr, 0);
        keeper_ = 0;
        pid_ = 0;
    }

    // The compositor's process, 0 when none runs.
    pid_t Pid() const { return pid_; }

  private:
    // Up once its socket is there; not when weston exits first (the keeper closes `told`).
    bool WaitForSocket(const std::string& socket, int told) {
        if (read(told, &pid_, sizeof pid_) != sizeof pid_) {
            pid_ = 0;
            return false;
        }
        struct stat info {};
        pollfd gone{told, POLLIN, 0};
        while (stat(socket.c_str(), &info) != 0)
            if (poll(&gone, 1, 20) > 0) return false;
        return true;
    }

    pid_t keeper_ = 0;
    pid_t pid_ = 0;
    int lifeline_ = -1;
};

// The compositor's picture of its output, as weston-screenshooter saves it; a null image when
// none could be taken.
inline QImage Screenshot() {
    QTemporaryDir dir;
    QProcess shooter;
    shooter.setWorkingDirectory(dir.path());
    shooter.start("weston-screenshooter", {});
    if (!shooter.waitForFinished(10000) || shooter.exitStatus() != QProcess::NormalExit ||
        shooter.exitCode() != 0)
        return {};
    const QStringList shots = QDir(dir.path()).entryList({"*.png"});
    if (shots.isEmpty()) return {};
    return QImage(dir.filePath(shots.first())).convertToFormat(QImage::Format_RGB32);
}

}  // namespace wayland
