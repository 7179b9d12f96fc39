// Writes a .qz archive of every file in a folder through the engine, as a compress job does,
// then deflates the same files with zlib at level 6 into raw streams in one file, reading them
// the same way; prints both times in seconds and both output sizes.

#include "archive/qzupdate.h"
#include "archive/CCompressOptions.h"
#include "archive/filearchive.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <zlib.h>

#include <cstdio>
#include <memory>

namespace {

// Bytes read from a file per step of the zlib pass.
constexpr size_t kPiece = 1000000;

double writeWithEngine(const QString &data, const QStringList &files, const QString &archive)
{
    // An archive already at that path is removed so the engine writes a new one rather than
    // updating it; the removal is not timed.
    QFile::remove(archive);
    CompressOptions options;
    options.archivePath = archive;
    options.baseDirectory = data;
    options.files = files;
    options.filesToAdd = files;
    options.format = 7;
    QElapsedTimer timer;
    timer.start();
    if (!zip_updateArchive(options, {}, nullptr)) {
        std::fprintf(stderr, "the engine failed\n");
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

double deflateWithZlib(const QStringList &files, const QString &output)
{
    QElapsedTimer timer;
    timer.start();
    QFile out(output);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return -1;
    std::unique_ptr<unsigned char[]> in(new unsigned char[kPiece]);
    unsigned char buffer[65536];
    z_stream stream = {};
    // Negative window bits give raw deflate streams with no zlib header or checksum; level 6,
    // memory level 8.
    deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return -1;
        // Each file starts a fresh stream, so the output is the files' raw streams one after
        // another.
        deflateReset(&stream);
        int flush = Z_NO_FLUSH;
        do {
            const qint64 got = file.read(reinterpret_cast<char *>(in.get()), qint64(kPiece));
            // A short read marks the last piece: a 2,500,000-byte file is read as 1,000,000,
            // 1,000,000 and 500,000 bytes, the third finishing the stream; a file of exactly
            // 1,000,000 bytes finishes on a following read of 0 bytes.
            flush = got < qint64(kPiece) ? Z_FINISH : Z_NO_FLUSH;
            stream.next_in = in.get();
            // A failed read returns -1, which is fed as no input and, being short, finishes the
            // stream.
            stream.avail_in = uInt(got > 0 ? got : 0);
            // Output is drained until deflate leaves room in the buffer, since a full buffer means
            // more output may be waiting.
            do {
                stream.next_out = buffer;
                stream.avail_out = sizeof buffer;
                deflate(&stream, flush);
                out.write(reinterpret_cast<const char *>(buffer), qint64(sizeof buffer - stream.avail_out));
            } while (stream.avail_out == 0);
        } while (flush != Z_FINISH);
    }
    deflateEnd(&stream);
    out.close();
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: qzwritebench DATA_FOLDER OUTPUT_FOLDER\n");
        return 2;
    }
    const QString data = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString output = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    QStringList files;
    // Only regular files directly in the folder, in name order, are taken; subfolders are not
    // walked.
    for (const QString &name : QDir(data).entryList(QDir::Files, QDir::Name))
        files << data + '/' + name;
    const double engine = writeWithEngine(data, files, output + "/engine.qz");
    const double zlib = deflateWithZlib(files, output + "/zlib.raw");
    if (engine < 0 || zlib < 0)
        return 1;
    std::printf("%.3f %.3f %lld %lld\n", engine, zlib, QFile(output + "/engine.qz").size(),
                QFile(output + "/zlib.raw").size());
    return 0;
}
