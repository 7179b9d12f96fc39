// Reads every entry of a .qz archive through the engine and prints the seconds it took,
// the bytes produced and the peak resident memory.

#include "BuiltInZipApi/qzarchive.h"
#include "BuiltInZipApi/zip.h"

#include <QElapsedTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {
// Sink for every entry: adds each piece's length n to the 64-bit counter that opaque points to and
// always asks to continue, so only the produced byte count is kept.
QzSinkResult count(void *opaque, uint64_t, const uint8_t *, size_t n)
{
    *static_cast<uint64_t *>(opaque) += n;
    return QzSinkResult::Continue;
}
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: qzbench ARCHIVE [PASSWORD]\n");
        return 2;
    }
    QElapsedTimer timer;
    // The timer starts before the archive is opened, so the printed seconds cover opening as well
    // as extracting.
    timer.start();
    QString path = QString::fromLocal8Bit(argv[1]);
    zip_t *zip = zip_open(path, 0, 'r', -1, QString());
    if (!zip) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    if (argc > 2)
        zip_set_password(zip, QString::fromLocal8Bit(argv[2]));
    uint64_t produced = 0;
    int failures = 0;
    const int entries = zip_total_entries(zip);
    for (int i = 0; i < entries; ++i) {
        // An entry that cannot be opened or extracted counts as one failure and the loop goes on;
        // the entry is closed either way.
        if (zip_entry_openbyindex(zip, i) != 0 || !qzExtractToSink(zip, uint32_t(i), count, &produced))
            ++failures;
        zip_entry_close(zip);
    }
    zip_close(zip);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.3f %llu %d %ld\n", seconds, static_cast<unsigned long long>(produced), failures,
                usage.ru_maxrss);
    return failures == 0 ? 0 : 1;
}
