/*
 * Helpers that dialogs share for their look, their combo boxes, their text boxes and the paths
 * they show.
 */
#include "core/guiutils.h"

#include "core/FileUtils.h"
#include "core/resources.h"

#include <QComboBox>
#include <QIcon>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>
#include <cmath>

void applyDialogStyle(QWidget *dialog)
{
    // Called before the icon is made, since the icon is read from a ':' resource path.
    initAmbrelixResources();
    dialog->setWindowIcon(QIcon(QStringLiteral(":ico/Ambrelix.ico")));
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

void selectComboBoxItem(QComboBox *comboBox, const QVariant &value)
{
    for (int i = 0; i < comboBox->count(); ++i) {
        const QVariant data = comboBox->itemData(i, Qt::UserRole);
        // An item without user data is skipped even when value itself is invalid, so an invalid
        // value selects nothing.
        if (data.isValid() && data == value) {
            comboBox->setCurrentIndex(i);
            return;
        }
    }
}

QVariant getSelectedComboBoxItem(QComboBox *comboBox)
{
    if (comboBox->currentIndex() < 0)
        return QVariant(0);
    return comboBox->currentData(Qt::UserRole);
}

void setTextEditText(QTextEdit *textEdit, const QString &text)
{
    textEdit->setPlainText(text);
    const qreal documentHeight = textEdit->document()->size().height();
    // Rounded, then 3 pixels of room: a laid-out height of 41.6 becomes 42 and then 45.
    textEdit->setFixedHeight(int(std::lround(documentHeight)) + 3);
}

QString correctPathToDisplay(QString path)
{
    normalizeFilePath(path);
    return path;
}

bool SendMail(const QString &path)
{
    Q_UNUSED(path)
    return true;
}
