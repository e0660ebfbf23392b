// Replays the seed corpus of one fuzz target in the normal test run, without the fuzzer or
// the sanitizers: every handmade hostile file and every kept crash goes through the target's
// own checks on each build, not only in the clang build. The target aborts on a broken
// invariant; an exception escaping it fails here too.
//
//     fuzz_replay_NAME CORPUS_FOLDER
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// Targets with a custom mutator call libFuzzer's own mutator, which only the fuzz build links.
extern "C" __attribute__((weak)) size_t LLVMFuzzerMutate(uint8_t *, size_t size, size_t)
{
    return size;
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    const QDir corpus(QString::fromLocal8Bit(argv[1]));
    const QStringList seeds = corpus.entryList(QDir::Files, QDir::Name);
    if (seeds.isEmpty()) {
        std::fprintf(stderr, "no seeds in %s\n", argv[1]);
        return 1;
    }
    for (const QString &seed : seeds) {
        QFile file(corpus.filePath(seed));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
            return 1;
        }
        const QByteArray bytes = file.readAll();
        try {
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.constData()),
                                   size_t(bytes.size()));
        } catch (const std::exception &error) {
            std::fprintf(stderr, "%s: exception escaped: %s\n", qPrintable(seed), error.what());
            return 1;
        }
    }
    std::printf("%d seeds replayed\n", int(seeds.size()));
    return 0;
}
