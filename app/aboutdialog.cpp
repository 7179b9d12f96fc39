/*
 * Fills the about dialog with the program's version, the archive plugin's version when the plugin
 * reports one, and the toolkit's version, then fixes the dialog at the size its contents need.
 */
#include "app/aboutdialog.h"

#include "core/globals.h"
#include "archive/zipapi.h"
#include "core/guiutils.h"
#include "core/platform.h"
#include "ui_aboutdialog.h"

namespace {

// 0x1A0002 reads 26.02.
QString versionText(quint32 version)
{
    // The high 16 bits give the part before the dot and the low 16 bits the part after it, padded
    // to two digits, so a low part of 5 reads as 05.
    return QStringLiteral("%1.%2").arg(version >> 16).arg(version & 0xFFFF, 2, 10, QLatin1Char('0'));
}

QString link(const QString &target, const QString &text)
{
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(target, text);
}

} // namespace

AboutDialog::AboutDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_AboutDialog)
{
    ui->setupUi(this);

    ui->lbAbout->setText(QStringLiteral("Ambrelix") + tr(" version ") + getVersionString(ApplicationExeName())
                         + QLatin1Char('\n') + tr("Copyright © 2026 The Ambrelix developers"));

    quint32 pluginVersion = 0;
    // When GetPluginVersion reports failure, the plugin line is hidden instead of showing a
    // version of zero.
    if (GetPluginVersion(pluginVersion)) {
        ui->lbAbout7Zip->setText(tr("7zip plugin version %1").arg(versionText(pluginVersion))
                                 + QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;(")
                                 + link(QStringLiteral("https://www.7-zip.org/"), QStringLiteral("www.7-zip.org"))
                                 + QLatin1Char(')'));
    } else {
        ui->lbAbout7Zip->hide();
    }

    ui->lblQtInfo->setText(QStringLiteral("Qt ") + tr("version") + QLatin1Char(' ')
                           + QStringLiteral(QT_VERSION_STR) + QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;(")
                           + link(QStringLiteral("https://www.qt.io/"), QStringLiteral("www.qt.io"))
                           + QLatin1Char(')'));
    ui->lbAboutQt5Ext->setText(QStringLiteral("Qt5ExtLib ") + tr("version") + QStringLiteral(" 2.2.1"));

    applyDialogStyle(this);
    adjustSize();
    // The size is fixed only after adjustSize has fitted the labels' final texts, so the dialog
    // cannot be resized.
    setFixedSize(size());
}

AboutDialog::~AboutDialog()
{
    delete ui;
}
