#pragma once
// Helpers of the tests of jobs run where nobody can answer: the real program started without a
// display, job files, archives of the reference tools, and jobs held under strace.

#include "diskstate.h"
#include "extractedtree.h"
#include "listedpaths.h"
#include "testhelpers.h"
#include "../qz/qzfixture.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace unattendedjobs {

constexpr int JobTimeoutMs = 60000;

// The program as a script or a service starts it: no display, no platform chosen.
const QStringList DisplayVariables{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

inline QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &name : DisplayVariables)
        env.remove(name);
    return env;
}

inline bool toolSucceeds(const QString &program, const QStringList &arguments, const QString &workingDirectory = QString())
{
    const auto result = testhelpers::runTool(program, arguments, workingDirectory);
    return result.finished && result.exitCode == 0;
}

inline testhelpers::ProcessResult runWithoutDisplay(const QStringList &arguments, const QStringList &asUser = {},
                                             const QProcessEnvironment &extra = QProcessEnvironment())
{
    if (asUser.isEmpty())
        return testhelpers::runProcess(QStringLiteral(AMBRELIX_BIN), arguments, extra, QString(), JobTimeoutMs,
                                       DisplayVariables);
    return testhelpers::runProcess(QStringLiteral("/usr/bin/setpriv"), asUser + QStringList{AMBRELIX_BIN} + arguments,
                                   extra, QString(), JobTimeoutMs, DisplayVariables);
}

// The interface language follows the system's where none is stored.
inline QProcessEnvironment inLanguage(const QString &language)
{
    QProcessEnvironment env;
    const QString locale = language == QLatin1String("ru") ? QStringLiteral("ru_RU.UTF-8") : QStringLiteral("en_US.UTF-8");
    env.insert(QStringLiteral("LANG"), locale);
    env.insert(QStringLiteral("LC_ALL"), locale);
    return env;
}

const QStringList Nobody{"--reuid=65534", "--regid=65534", "--clear-groups"};
const QStringList Daemon{"--reuid=1", "--regid=1", "--clear-groups"};

inline bool canRunAsNobody()
{
    return ::geteuid() == 0 && QFileInfo::exists(QStringLiteral("/usr/bin/setpriv"));
}

// The same small tree as a 7z, a zip (the reference tools) or a .qz (the reference script).
inline bool writeArchiveOf(const QString &source, const QStringList &files, const QString &format, const QString &archive,
                    const QString &password = QString())
{
    if (format == QLatin1String("qz")) {
        QJsonArray entries;
        for (const QString &file : files) {
            QFile data(source + '/' + file);
            if (!data.open(QIODevice::ReadOnly))
                return false;
            entries.append(QJsonObject{{"name", file}, {"data", QString::fromUtf8(data.readAll())}});
        }
        const QJsonObject layout{{"entries", entries}, {"password", password}};
        return qzfixture::writeReference(QJsonDocument(layout).toJson(), archive);
    }
    QStringList arguments{"a", "-t" + format};
    if (!password.isEmpty())
        arguments << "-p" + password;
    return toolSucceeds("7z", arguments + QStringList{archive} + files, source);
}

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
}

// Text that compresses slowly enough for a job to take a moment.
inline QByteArray wordSoup(int words, quint32 seed)
{
    static const char *const vocabulary[] = {"archive", "update", "signal", "stream", "folder", "entry",
                                             "volume", "packed", "header", "window", "cancel", "worker"};
    QRandomGenerator random(seed);
    QByteArray text;
    text.reserve(words * 8);
    for (int i = 0; i < words; ++i) {
        text += vocabulary[random.bounded(12)];
        text += (i % 13 == 12) ? '\n' : ' ';
        text += QByteArray::number(random.bounded(1000));
    }
    return text;
}

inline QString jobFile(const QString &folder, const QString &body)
{
    const QString path = folder + QStringLiteral("/job.xml");
    return testhelpers::writeTextFile(path, body.toUtf8()) ? path : QString();
}

inline QString extractJob(const QString &archive, const QString &target, const QString &password = QString())
{
    const QString secret = password.isEmpty() ? QString() : QStringLiteral("<password>%1</password>").arg(password);
    return QStringLiteral("<Main>%1<target>%2</target><files><file>%3</file></files></Main>").arg(secret, target, archive);
}

// A file system of its own, of the given size (256 KiB unless said), mounted at root/small and
// unmounted at the end; why it cannot be had otherwise.
class SmallDisk
{
public:
    explicit SmallDisk(const QString &root, const QString &size = QStringLiteral("256k")) : m_path(root + "/small")
    {
        QDir().mkpath(m_path);
        if (::geteuid() != 0)
            m_problem = QStringLiteral("mounting a small file system needs root");
        else if (!toolSucceeds(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=" + size, "tmpfs", m_path}))
            m_problem = QStringLiteral("a tmpfs cannot be mounted here");
        else
            m_mounted = true;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            testhelpers::runTool(QStringLiteral("umount"), {m_path});
    }
    QString path() const { return m_path; }
    QString problem() const { return m_problem; }

private:
    QString m_path;
    QString m_problem;
    bool m_mounted = false;
};

// What a stopped job may leave: files of its temporary and private names.
inline QStringList leftovers(const QString &root)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = QFileInfo(it.next()).fileName();
        if (name.contains(QLatin1String("_tmp")) || name.contains(QLatin1String("_backup"))
            || name.startsWith(QLatin1String(".ambrelix-")))
            found << it.filePath();
    }
    return found;
}

inline QString compressJob(const QString &format, const QString &target, const QString &file)
{
    return QStringLiteral("<Main><operation>Compress</operation><format>%1</format><target>%2</target>"
                          "<files><file>%3</file></files></Main>")
            .arg(format, target, file);
}

// strace's options that give the traced program its environment: the leak checker of a
// sanitizer build cannot work in a traced program and would end it with an error of its own,
// so the traced program goes without it.
inline QStringList tracedEnvironment()
{
    const QString sanitizer = QString::fromLocal8Bit(qgetenv("ASAN_OPTIONS"));
    if (sanitizer.isEmpty())
        return {};
    return {"-E", "ASAN_OPTIONS=" + sanitizer + ":detect_leaks=0"};
}

// A job of the program run under strace, held at the first call of the chosen system calls on
// the path: stopped right after it until it is let go, or slowed down before it.
class HeldJob
{
public:
    enum Hold { StoppedAfter, SlowedBefore };

    // asUser: setpriv's options that run the job as another user; empty for this one.
    HeldJob(const QString &jobFile, const QString &path, const QString &call, Hold hold,
            const QStringList &asUser = QStringList())
        : m_trace(jobFile + ".trace")
    {
        QFile::remove(m_trace);
        const QString how = hold == StoppedAfter ? QStringLiteral("signal=STOP") : QStringLiteral("delay_enter=5000000");
        const QStringList user = asUser.isEmpty() ? QStringList() : QStringList{"/usr/bin/setpriv"} + asUser;
        m_process.setProcessEnvironment(withoutDisplay());
        m_process.start(QStringLiteral("strace"),
                        tracedEnvironment()
                                + QStringList{"-f", "-qq", "-o", m_trace, "-P", path, "-e", "trace=" + call, "-e",
                                              "inject=" + call + ":" + how + ":when=1"}
                                + user + QStringList{AMBRELIX_BIN, "-c", "xml", jobFile});
    }
    ~HeldJob()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        signal(SIGKILL);
        if (!m_process.waitForFinished(JobTimeoutMs))
            m_process.kill();
        m_process.waitForFinished();
    }
    // The call was made and the job stopped, or the call is being slowed.
    bool isHeld() const
    {
        const QByteArray trace = fileBytes(m_trace);
        return trace.contains("stopped by SIGSTOP") || trace.contains("(AT_FDCWD");
    }
    void letGo() const { signal(SIGCONT); }
    QProcess &process() { return m_process; }

private:
    // The traced thread's number leads the trace's lines; a signal to it reaches its process.
    void signal(int number) const
    {
        const pid_t traced = pid_t(fileBytes(m_trace).split(' ').value(0).toInt());
        if (traced > 0)
            ::kill(traced, number);
    }

    QString m_trace;
    QProcess m_process;
};

// The entry paths of an archive as the reference tools read it, sorted, without the "/" of a
// folder; empty when a tool finds the archive damaged.
inline QStringList peerListing(const QString &archive)
{
    QStringList paths;
    if (archive.endsWith(QLatin1String(".qz"))) {
        const QJsonObject read = qzfixture::readReference(archive);
        for (const QJsonValue &value : read.value(QStringLiteral("entries")).toArray()) {
            const QJsonObject entry = value.toObject();
            if (!entry.value(QStringLiteral("crc_ok")).toBool())
                return {};
            paths << entry.value(QStringLiteral("name")).toString();
        }
    } else if (archive.contains(QLatin1String(".tar"))) {
        const auto listing = testhelpers::runTool(QStringLiteral("tar"), {"tf", archive});
        if (!listing.finished || listing.exitCode != 0)
            return {};
        paths = QString::fromUtf8(listing.out).split('\n', Qt::SkipEmptyParts);
    } else {
        if (!toolSucceeds(QStringLiteral("7z"), {"t", archive}))
            return {};
        const auto listing = testhelpers::runTool(QStringLiteral("7z"), {"l", "-slt", "-ba", "-sccUTF-8", archive});
        for (const QString &line : QString::fromUtf8(listing.out).split('\n'))
            if (line.startsWith(QLatin1String("Path = ")))
                paths << line.mid(7);
    }
    for (QString &path : paths) {
        while (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
        while (path.endsWith(QLatin1Char('/')))
            path.chop(1);
    }
    paths.sort();
    return paths;
}

} // namespace unattendedjobs
