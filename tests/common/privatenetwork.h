#pragma once
// Running a test program in a network of its own. The file server's port (127.0.0.1:1024) is
// machine-wide: test runs on the same machine would meet each other's fake servers. A program
// calls runInPrivateNetwork first thing in main; it runs the program again inside a new network
// namespace with its loopback up and returns that run's exit code, or -1 when no namespace can
// be had (the caller then runs its tests here). inPrivateNetwork() tells the inner run.
// A case that listens on or connects to that port starts with SKIP_OUTSIDE_PRIVATE_NETWORK():
// outside a network of its own another test could hold the port or answer in its place.

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QtTest>

namespace privatenetwork {

inline const char *marker()
{
    return "AMBRELIX_PRIVATE_NETWORK";
}

inline bool inPrivateNetwork()
{
    return qEnvironmentVariableIsSet(marker());
}

inline int runInPrivateNetwork(int argc, char **argv)
{
    if (inPrivateNetwork())
        return -1;
    QCoreApplication probe(argc, argv);
    const QString loopbackUp = QStringLiteral("ip link set lo up");
    if (QProcess::execute(QStringLiteral("unshare"), {"--net", "sh", "-c", loopbackUp}) != 0)
        return -1;
    QStringList arguments{"--net", "sh", "-c", loopbackUp + " && exec \"$@\"", "sh",
                          QCoreApplication::applicationFilePath()};
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QProcess inner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(marker()), QStringLiteral("1"));
    inner.setProcessEnvironment(environment);
    inner.setProcessChannelMode(QProcess::ForwardedChannels);
    inner.start(QStringLiteral("unshare"), arguments);
    if (!inner.waitForFinished(-1) || inner.exitStatus() != QProcess::NormalExit)
        return 1;
    return inner.exitCode();
}

} // namespace privatenetwork

#define SKIP_OUTSIDE_PRIVATE_NETWORK()                                                                  \
    do {                                                                                                 \
        if (!privatenetwork::inPrivateNetwork())                                                         \
            QSKIP("no network of the test's own (unshare --net and ip are needed): the file server's "   \
                  "fixed port 127.0.0.1:1024 would be shared with other tests");                        \
    } while (false)
