// The main function of the coverage build: runs the target once on every file named on the
// command line, or found in a folder named there (not recursively), without any fuzzing.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {
void RunFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return;
    }
    const QByteArray bytes = f.readAll();
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
}
} // namespace

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    int runs = 0;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1Char('-')))
            continue; // libFuzzer flags
        if (QFileInfo(arg).isDir()) {
            for (const QFileInfo &entry : QDir(arg).entryInfoList(QDir::Files, QDir::Name)) {
                RunFile(entry.filePath());
                ++runs;
            }
        } else {
            RunFile(arg);
            ++runs;
        }
    }
    std::fprintf(stderr, "replayed %d inputs\n", runs);
    return 0;
}
