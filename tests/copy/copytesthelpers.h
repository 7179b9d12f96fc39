#pragma once
// What the copy engine's test programs share: small file helpers, an independent comparison
// of two trees, a recorder of one copier run that answers its questions, and the unattended
// run of a child process.

#include "fileops/qtfilecopier.h"
#include "testhelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QtTest>

namespace copytest {

inline void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// "name=content" for every entry of a folder, by name.
inline QStringList folderContents(const QString &folder)
{
    QStringList result;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &entry : entries)
        result << entry.fileName() + QLatin1Char('=') + QString::fromUtf8(readFile(entry.filePath()));
    return result;
}

// A tree with subfolders, hidden files and folders, a link to a file and a link to a folder.
inline void makeTree(const QString &src)
{
    writeFile(src + "/z/zf", "zf");
    writeFile(src + "/A/af", "af");
    writeFile(src + "/.hid/hf", "hidden in hidden");
    writeFile(src + "/b", "b");
    writeFile(src + "/m", QByteArray(100000, 'm'));
    writeFile(src + "/.h", "h");
    QVERIFY(QFile::link(QStringLiteral("b"), src + "/l"));
    QVERIFY(QFile::link(QStringLiteral("A"), src + "/dl"));
}

// Empty when the two trees hold the same names, kinds, link targets and bytes.
inline QString treeDifferences(const QString &expected, const QString &actual)
{
    const auto diff = testhelpers::runTool("python3", {testhelpers::testsSourceDir() + "/copy/treediff.py",
                                                       expected, actual});
    return diff.exitCode == 0 ? QString::fromUtf8(diff.out) : QStringLiteral("treediff failed");
}

inline QByteArray patternBytes(qint64 size)
{
    QByteArray bytes(int(size), Qt::Uninitialized);
    quint32 state = 12345;
    for (char &byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = char(state >> 24);
    }
    return bytes;
}

// Follows one run of a copier: what it reports, and the answers the test gives to each
// question, through the copier's own answer calls.
class Run : public QObject
{
public:
    explicit Run(QtFileCopier &copier) : m_copier(copier)
    {
        connect(&copier, &QtFileCopier::started, this, [this](int id) {
            startedIds << id;
            startedPaths << m_copier.sourceFilePath(id);
        });
        connect(&copier, &QtFileCopier::error, this, [this](int id, QtFileCopier::Error code, bool stopped) {
            errors << QStringLiteral("%1:%2:%3").arg(id).arg(int(code)).arg(int(stopped));
            if (stopped)
                answer();
        });
        connect(&copier, &QtFileCopier::stateChanged, this, [this](QtFileCopier::E_State state) {
            states += QStringLiteral("IBW").at(int(state));
        });
        connect(&copier, &QtFileCopier::done, this, [this](bool error) { doneErrors << error; });
        connect(&copier, &QtFileCopier::canceled, this, [this]() { ++canceledCount; });
    }

    bool waitDone(int timeoutMs = 30000)
    {
        return QTest::qWaitFor([this]() { return !doneErrors.isEmpty() && m_copier.state() == QtFileCopier::Idle; },
                               timeoutMs);
    }

    QStringList answers; // consumed one per question; "a+b" gives two calls in a row
    QList<int> startedIds;
    QStringList startedPaths;
    QStringList errors;
    QString states;
    QList<bool> doneErrors;
    int canceledCount = 0;

private:
    void answer()
    {
        if (answers.isEmpty()) {
            m_copier.cancelAll();
            m_copier.skip();
            return;
        }
        const QStringList calls = answers.takeFirst().split(QLatin1Char('+'));
        for (const QString &call : calls)
            QMetaObject::invokeMethod(&m_copier, call.toLatin1().constData(), Qt::DirectConnection);
    }

    QtFileCopier &m_copier;
};

// A child process's run: "<program> <marker> copy|move <source> <destination>" copies or moves
// one file or folder without questions, then prints "ran" and the errors reported, so the
// parent can run it as another user or under limits of its own.
inline bool isUnattendedCopy(int argc, char **argv, const char *marker)
{
    return argc == 5 && qstrcmp(argv[1], marker) == 0;
}

inline int runUnattendedCopy(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    QtFileCopier copier;
    Run run(copier);
    const auto flags = QtFileCopier::CopyFlags(QtFileCopier::NonInteractive);
    const bool move = arguments.at(2) == QLatin1String("move");
    const QString &source = arguments.at(3);
    const QString &destination = arguments.at(4);
    bool queued;
    if (QFileInfo(source).isDir()) {
        queued = !(move ? copier.moveDirectory(source, destination, flags)
                        : copier.copyDirectory(source, destination, flags)).isEmpty();
    } else {
        queued = (move ? copier.move(source, destination, flags) : copier.copy(source, destination, flags)) >= 0;
    }
    if (!queued || !run.waitDone())
        return 1;
    QTextStream(stdout) << "ran\n" << run.errors.join(' ') << '\n';
    return 0;
}

} // namespace copytest
