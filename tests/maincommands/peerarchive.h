#pragma once
// Archives of exactly the given files, written by the peers (7z, and the .qz reference writer),
// for the tests of commands on archive entries.

#include "../qz/qzfixture.h"
#include "testhelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>

namespace peerarchive {

using Contents = QMap<QString, QByteArray>;

const Contents Original{{"a.txt", "alpha\n"}, {"b.txt", "bravo bravo\n"}, {"c.txt", "charlie c c\n"},
                        {"d.txt", "delta d d d d\n"}};

// Writes an archive of exactly these files with the format's peer, in place of what is there.
inline bool writeArchive(const QString &archive, const Contents &contents)
{
    QFile::remove(archive);
    if (archive.endsWith(".qz")) {
        QJsonArray entries;
        for (auto it = contents.cbegin(); it != contents.cend(); ++it)
            entries.append(QJsonObject{{"name", it.key()}, {"data", QString::fromLatin1(it.value())}});
        return qzfixture::writeReference(QJsonDocument(QJsonObject{{"entries", entries}}).toJson(), archive);
    }
    QTemporaryDir source;
    QStringList names;
    for (auto it = contents.cbegin(); it != contents.cend(); ++it) {
        QFile file(source.path() + '/' + it.key());
        if (!QDir().mkpath(QFileInfo(file).path()) || !file.open(QIODevice::WriteOnly)
            || file.write(it.value()) != it.value().size())
            return false;
        names << it.key();
    }
    const QString type = QFileInfo(archive).suffix();
    const auto result = testhelpers::runTool("7z", QStringList{"a", "-bd", "-t" + type, archive} + names, source.path());
    return result.finished && result.exitCode == 0;
}

} // namespace peerarchive
