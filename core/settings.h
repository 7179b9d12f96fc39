#pragma once

#include <QRect>
#include <QString>
#include <QVariant>
#include <atomic>

// The one door to the persistent settings ("Ambrelix"/"Settings", native format), plus the
// two process-wide switches. Every call opens the store afresh; nothing is cached.
class CSettings
{
public:
    CSettings() = delete;

    static QVariant getValue(const QString &key, bool systemScope);
    static bool getBoolValue(const QString &key, bool systemScope);
    static QString getStringValue(const QString &key);
    static qint64 getIntValue(const QString &key);

    static void setValue(const QString &key, const QVariant &value, bool systemScope);
    static void setBoolValue(const QString &key, bool value, bool systemScope);
    static void setStringValue(const QString &key, const QString &value);
    static void setIntValue(const QString &key, qint64 value);
    // As setValue, and answers whether the store took the value.
    static bool trySetValue(const QString &key, const QVariant &value, bool systemScope);
    // Whether this process has the right to write the store: root always has (a write can
    // still fail, and trySetValue says so); anyone else where the store's file, or the
    // folders that would hold it, let this process write.
    static bool maySetValues(bool systemScope);

    static bool contains(const QString &key, bool systemScope);
    static QRect getGeometry();
    static void saveGeometry(const QRect &rect);

    // Writes the first-run values while InitVersion is missing or not greater than 0.
    static void initSettings();

    // The folder a panel (0 or 1) starts in: the home folder, the folder it showed last, or,
    // with DoNotOpenSavedArchives, the folder that holds an archive the saved path runs through.
    static QString getPanelPath(int panel);
    // Remembers the folder a panel shows; one trailing backslash is dropped.
    static void setPanelPath(int panel, const QString &path);

    static bool isSilent();
    static void setSilent(bool silent);
    static bool isElevated();
    static void setElevated(bool elevated);

private:
    static std::atomic_bool m_isSilent;
    static std::atomic_bool m_isElevated;
};
