// Runs one fuzz target over every file of a corpus folder, as libFuzzer
// would run it over each input once. A crash fails the test, a hang runs
// into the test's time-out; each file's time is printed.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <cstring>

#include "fuzztargets.h"

namespace {

const KyFuzzTarget *findTarget(const char *name)
{
    for (const KyFuzzTarget &target : kKyFuzzTargets) {
        if (std::strcmp(target.name, name) == 0)
            return &target;
    }
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QTextStream err(stderr);
    const KyFuzzTarget *target = argc == 3 ? findTarget(argv[1]) : nullptr;
    if (!target) {
        err << "usage: ky_fuzz_replay <target> <corpus folder>\n";
        return 2;
    }
    const QDir corpus(QFile::decodeName(argv[2]));
    const QFileInfoList files = corpus.entryInfoList(QDir::Files, QDir::Name);
    if (files.isEmpty()) {
        err << "no corpus files in " << corpus.path() << "\n";
        return 2;
    }
    for (const QFileInfo &info : files) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            err << "cannot read " << info.filePath() << "\n";
            return 2;
        }
        const QByteArray input = file.readAll();
        QElapsedTimer timer;
        timer.start();
        target->run(reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size()));
        const qint64 elapsed = timer.elapsed();
        err << info.fileName() << ": " << input.size() << " bytes, " << elapsed << " ms\n";
        err.flush();
    }
    return 0;
}
