#pragma once

#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QVariant>

// The drag data of the panels. It tells its drag source when a drop really reads the data, so
// that the source can make the data (extract archive entries) at that moment and not before:
// a drop target that merely looks at the data while the drag hovers over it gets nothing made.
class MimeData : public QMimeData
{
    Q_OBJECT

public:
    MimeData();

    QStringList formats() const override;

signals:
    void dataRequested(QString mimeType);

protected:
    QVariant retrieveData(const QString &mimeType, QVariant::Type type) const override;

private:
    // The drop is under way: the left button has been let go, and either a panel of this
    // program is handing the drop to its model or the button was seen down just before.
    static bool isDropReadingData();
};
