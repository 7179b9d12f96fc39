#include "app/MimeData.h"

#include "app/mainwindow.h"

#include <QDateTime>
#include <QDebug>
#include <QGuiApplication>

namespace {

// How long after the button was last seen down a data request still counts as the drop.
constexpr quint64 kDropAfterReleaseMs = 100;

const char *const UriListType = "text/uri-list";

// The button as the window system reports it. The platform's fixed answer (always down) would
// make a drop never read as one, and a hover that reads the data would read as a drop.
bool isLeftButtonReallyPressed()
{
    return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
}

} // namespace

MimeData::MimeData() = default;

QStringList MimeData::formats() const
{
    return QMimeData::formats() << QLatin1String(UriListType);
}

bool MimeData::isDropReadingData()
{
    if (isLeftButtonReallyPressed())
        return false;
    const quint64 sincePressed = quint64(QDateTime::currentMSecsSinceEpoch())
                                 - quint64(MainWindow::lastTimeLeftButtonWasPressed());
    return sincePressed < kDropAfterReleaseMs || MainWindow::isDropEventHappenning();
}

QVariant MimeData::retrieveData(const QString &mimeType, QVariant::Type type) const
{
    qDebug() << "mime data requested. MimeType: " << mimeType << " Type: " << type;
    if (isDropReadingData())
        emit const_cast<MimeData *>(this)->dataRequested(mimeType);
    return QMimeData::retrieveData(mimeType, type);
}
