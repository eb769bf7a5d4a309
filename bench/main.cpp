// ccdview's benchmarks, with ccdview in this process: the program's window (ccdview_form) is
// created, shown and driven as the program does it, and observed through the properties its video
// windows publish. The bare pipelines and the floor it is compared with run as child processes
// (bare_preview, floor_preview).
//
//   ccdview_bench preview [--source cached|mjpeg|ball] [--seconds S] [--switches N] --out FILE
//                                                     one run of the preview figures on a source
//   ccdview_bench idle [--seconds S] --out FILE       one run of the no-device figure
//   ccdview_bench report --json FILE RUN_FILE...      the table and the medians
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QStringList>
#include <cstdio>
#include <exception>

#include "app/frmMain.h"
#include "bench/IdleBench.h"
#include "bench/PreviewBench.h"
#include "bench/Report.h"
#include "capture/media/Register.h"

namespace {

QString Option(const QStringList& args, const QString& name, const QString& fallback = {}) {
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

bool Write(const QJsonObject& figures, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    file.write(QJsonDocument(figures).toJson(QJsonDocument::Compact));
    file.write("\n");
    return true;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: ccdview_bench preview [--source cached|mjpeg|ball] [--seconds S] "
                 "[--switches N] --out FILE\n"
                 "       ccdview_bench idle [--seconds S] --out FILE\n"
                 "       ccdview_bench report --json FILE RUN_FILE...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    if (args.isEmpty()) return Usage();
    const QString mode = args.takeFirst();

    if (mode == "report") {
        const QString json = Option(args, "--json");
        QStringList runs = args;
        runs.removeAll("--json");
        runs.removeAll(json);
        if (json.isEmpty() || runs.isEmpty()) return Usage();
        return bench::Report(runs, json) ? 0 : 1;
    }
    const QString out = Option(args, "--out");
    if ((mode != "preview" && mode != "idle") || out.isEmpty()) return Usage();

    // The camera is chosen before anything starts: the plug-ins load in the background from the
    // registration on and read the environment, which must not change under them.
    const bench::SourceInfo* source =
        bench::FindSource(Option(args, "--source", "cached").toStdString());
    if (mode == "preview" && source == nullptr) return Usage();
    if (mode == "preview")
        setenv("CCDVIEW_TEST_CAMERA", source->camera, 1);
    else
        unsetenv("CCDVIEW_TEST_CAMERA");
    // As the program starts.
    Application->Initialize();
    media::RegisterGStreamerClasses();
    QJsonObject figures;
    try {
        if (mode == "preview") {
            bench::PreviewOptions options;
            options.source = source;
            options.seconds = Option(args, "--seconds", "20").toDouble();
            options.switches = Option(args, "--switches", "10").toInt();
            options.programs = QCoreApplication::applicationDirPath();
            figures = bench::RunPreviewBench(options);
        } else {
            figures = bench::RunIdleBench(Option(args, "--seconds", "5").toDouble());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ccdview_bench %s: %s\n", qPrintable(mode), e.what());
        return 1;
    }
    if (!Write(figures, out)) {
        std::fprintf(stderr, "ccdview_bench: cannot write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("%s\n", QJsonDocument(figures).toJson(QJsonDocument::Compact).constData());
    return 0;
}
