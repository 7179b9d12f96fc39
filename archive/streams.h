#pragma once
// The file streams handed to the codec plug-in: an archive being opened, a volume it asks for,
// a file being added, a new archive being written, a file being extracted.
//
// One logical byte stream maps onto one file or onto numbered volume files ("name.001",
// "name.002", ...). The file access is direct, or goes through the privileged file server when
// the elevated mode is on. Finished files are closed in the background; an extraction waits
// for those closes with waitForFlushFinished() and collects their failures with
// takeFailedCloses().

#include "archive/IStream.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <ctime>
#include <vector>

#include <sys/stat.h>

class FileArchive;

class StreamBase
{
public:
    // A path ending in ".001" given to a multi-volume input names a volume set; an output
    // with a volume size is written as path.001, path.002, ...
    StreamBase(FileArchive *archive, const QString &path, bool multiVolume, bool isInput, qint64 volumeSize);
    StreamBase(const StreamBase &) = delete;
    StreamBase &operator=(const StreamBase &) = delete;

    // Whether the stream's (first) file can be opened for its direction.
    bool canBeOpened() const;
    // True when the file access goes through the file server.
    bool isElevated() const;

    // Ends the use of the file. With sync the file is closed now and the result tells whether
    // that worked; otherwise the close runs in the background (its failure is kept for
    // takeFailedCloses) and the result is true.
    bool Close(bool sync);

    bool isSplit() const { return m_split; }
    qint64 volumeSize() const { return m_volumeSize; }
    QString basePath() const { return m_basePath; }
    // A volume this output stream did not create because a file of its name was there; empty
    // for none.
    QString refusedVolume() const { return m_refusedVolume; }
    // A read from the stream's files failed (not: reached their end).
    bool readFailed() const { return m_readFailed; }
    // Why the last write into a local file failed (its errno); 0 when none did.
    int writeError() const { return m_writeError; }
    // A local file is open for the stream.
    bool hasOpenFile() const { return m_fd >= 0; }
    // The files this stream has opened: its volumes, or its one plain file.
    QStringList openedFiles() const;
    // Gives the local file open for the stream its times (UTIME_OMIT keeps one) and, for a
    // mode of 0 or more, its permission bits, through the descriptor. For after the last
    // write. False when there is no local file or a call failed.
    bool setTimesAndMode(const timespec &access, const timespec &modification, int mode);

    // Returns when no background close is running any more.
    static void waitForFlushFinished();
    // The files of the worker's streams whose background close failed since the last call.
    static QStringList takeFailedCloses(const FileArchive *archive);

    // Background closes handed out and not yet finished.
    static std::atomic<int> m_startedFileFlushing;

protected:
    // Streams are destroyed by their own Release; the file is closed as by Close(false).
    ~StreamBase();

    HRESULT readData(void *data, quint32 size, quint32 *processedSize);
    HRESULT writeData(const void *data, quint32 size, quint32 *processedSize);
    HRESULT seekTo(qint64 offset, quint32 seekOrigin, quint64 *newPosition);
    HRESULT totalSize(quint64 &size);
    // Gives an output stream the logical size given: the plain file, or the volume set, whose
    // volumes past the new end are removed and whose last volume is cut or filled. Only files
    // this stream has made are cut or removed. False when that cannot be done; the file server
    // has no way to cut a file, so through it only a stream that grows is given its size.
    bool setWrittenSize(quint64 size);
    // The file the properties describe: the one in use, else the base path.
    QString describedFile() const;
    // knownSize: the file's size as its status gave it, kSizeUnknown when not looked at.
    static constexpr quint64 kSizeUnknown = ~quint64(0);
    void adoptFile(int fd, quint64 knownSize = kSizeUnknown);

private:
    enum class Access { Ready, End, Failed };
    Access setupFileToAccess(quint64 &room);
    Access openCurrentFile();
    bool atKnownEnd() const;
    QString volumeName(qint32 volume) const;
    // The size of one volume, asked through the file server when elevated; -1 when it is not
    // there (volumes are looked for here, so that the server is asked only about files that
    // exist).
    qint64 fileSize(const QString &name) const;
    void closeInBackground(int fd);
    // Where the bytes in this output stream's files end: for a volume set, the end of the last
    // volume it has opened.
bool writtenEnd(quint64 &end);
    bool fillWithZeros(quint64 from, quint64 to);
    bool cutVolumes(quint64 size);
    // The first use of an output file through the file server, which opens no file: a volume
    // is made only where nothing is, and a plain file starts empty as a local one does.
    bool startFileThroughServer();

    qint64 m_volumeSize = -1;
    quint64 m_position = 0;
    QString m_basePath;
    FileArchive *m_archive = nullptr;
    static constexpr qint64 UnknownBytesLeft = 10000000000000000LL;
    // What the file server said is left in the file in use after the last read through it.
    qint64 m_bytesLeft = UnknownBytesLeft;
    quint64 m_knownSize = kSizeUnknown;
    int m_fd = -1;
    quint64 m_filePosition = 0;
    QString m_currentName;
    // Set once the file in use is known, so that the elevated channel (which has no local
    // file) still knows which volume it is on.
    bool m_fileInUse = false;
    QSet<qint32> m_openedVolumes;
    qint32 m_volume = -1;
    bool m_isInput = true;
    bool m_split = false;
    bool m_multiVolume = false;
    bool m_readFailed = false;
    int m_writeError = 0;
    QString m_refusedVolume;
};

class InStream final : public IInStream,
                       public IStreamGetSize,
                       public StreamBase,
                       public IStreamGetProps,
                       public IStreamGetProps2,
                       public CMyUnknownImp
{
public:
    InStream(FileArchive *archive, const QString &path, bool multiVolume);

    HRESULT QueryInterface(REFIID iid, void **outObject) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT Read(void *data, quint32 size, quint32 *processedSize) override;
    HRESULT Seek(qint64 offset, quint32 seekOrigin, quint64 *newPosition) override;
    HRESULT GetSize(quint64 *size) override;
    HRESULT GetProps(quint64 *size, FILETIME *creationTime, FILETIME *accessTime, FILETIME *modificationTime,
                     quint32 *attributes) override;
    HRESULT GetProps2(CStreamFileProps *props) override;

    // Reads the plain file already open as fd, which the stream then owns. status, read from
    // that descriptor, answers the size, times and attributes the writer asks of the stream.
    void useOpenFile(int fd, const struct statx &status);

    // Size, the three times and the attributes of a file, as the plug-in's records carry them.
    struct Props
    {
        quint64 size = 0;
        FILETIME created{};
        FILETIME accessed{};
        FILETIME modified{};
        quint32 attributes = 0;
    };

private:
    ~InStream() = default;
    bool props(Props &out) const;

    bool m_propsKnown = false;
    Props m_props;
};

class OutStream final : public IOutStream, public CMyUnknownImp, public StreamBase
{
public:
    OutStream(FileArchive *archive, const QString &path, bool multiVolume, qint64 volumeSize);

    HRESULT QueryInterface(REFIID iid, void **outObject) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT Write(const void *data, quint32 size, quint32 *processedSize) override;
    HRESULT Seek(qint64 offset, quint32 seekOrigin, quint64 *newPosition) override;
    // Cuts or extends what the stream has written to newSize bytes; the position stays. A
    // writer that goes back over what it wrote (a zip writer that stores an entry after a
    // compressed attempt came out larger) cuts off the rest this way.
    HRESULT SetSize(quint64 newSize) override;

    // Writes into a file the caller has already opened for writing, instead of opening the
    // stream's path; the stream then owns the descriptor and closes it as its own. Only for a
    // plain (not split) stream that has not opened its file yet.
    void useOpenFile(int fd);

    // Gathers small writes and hands them to the file together (a tar writer writes a header, a
    // file's data and its padding one by one). Gathered bytes go out before a seek and on
    // Close; a failure then shows in the write, seek or close that sends them. For a stream
    // that one writer fills and that is ended with Close.
    void gatherWrites();
    // Sends what is gathered, then ends the use of the file as StreamBase::Close does. False
    // when the gathered bytes could not be written or the close failed.
    bool Close(bool sync);

private:
    ~OutStream();
    bool sendGathered();

    std::vector<char> m_gathered;
    quint32 m_gatheredBytes = 0;
    bool m_gathers = false;
};
