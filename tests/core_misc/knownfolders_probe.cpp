// Prints what the well-known folder functions answer in this process's system locale, one
// line per argument: "included<TAB>display name<TAB>path with display names". An argument
// "user|path" asks the forms bound to one user folder. A first argument "ru" installs the
// Russian interface translation.
#include "core/knownfolders.h"
#include "core/resources.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTranslator>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    QTranslator translator;
    if (!arguments.isEmpty() && arguments.first() == "ru") {
        arguments.removeFirst();
        initAmbrelixResources();
        if (!translator.load(":/lang/Ambrelix_ru") || !QCoreApplication::installTranslator(&translator))
            return 2;
    }
    for (const QString &argument : arguments) {
        const int bar = argument.indexOf('|');
        QString line;
        if (bar < 0) {
            line = QString("%1\t%2\t%3")
                       .arg(int(isIncludingSpecialFolders(argument)))
                       .arg(getSpecialFolderName(argument), addSpecialFoldersAwareness(argument));
        } else {
            const QString user = argument.left(bar), path = argument.mid(bar + 1);
            QString aware = path;
            addSpecialFolderAwareness(user, aware);
            line = QString("%1\t%2\t%3")
                       .arg(int(isIncludingSpecialFolders(user, path)))
                       .arg(getSpecialFolderName(user, path), aware);
        }
        std::printf("%s\n", line.toUtf8().constData());
    }
    return 0;
}
