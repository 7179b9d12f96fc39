#pragma once
// The user's XDG MIME-applications list, edited in memory and written back once.
// Lines the program does not change keep their bytes and their order.

#include <QByteArray>
#include <QList>
#include <QString>

class MimeAppsList
{
public:
    // The desktop entry that stands for this program in the list.
    static const QByteArray ownEntry;
    static const QByteArray addedHeader;
    static const QByteArray defaultHeader;

    // "mimeapps.list" in the user's configuration folder.
    static QString defaultPath();

    // Where the list at the path is a link to something that does not exist, the link's
    // target; empty for a file, a missing list and a link to an existing file.
    static QString missingLinkTarget(const QString &path = defaultPath());

    explicit MimeAppsList(const QString &path = defaultPath());

    // Reads the file; a missing file starts as the empty two-section list. False when the
    // file exists but cannot be read, or is a link to nothing: such a list must not be
    // rewritten, nor a link's target made.
    bool load();

    // Puts our entry first in the type's list under both headers (adding the line, and the
    // header, where missing) and takes it out of every other list of that type.
    void associate(const QByteArray &mimeType);
    // Takes our entry out of every list of the type; a line left without entries goes.
    void unassociate(const QByteArray &mimeType);
    // Our entry stands in a list of the type, in any section.
    bool isRegistered(const QByteArray &mimeType) const;

    QByteArray text() const;
    // Writes the text when it differs from what was read, making the folder when missing.
    // A link to the list stays a link: its target is replaced; a link to nothing is refused.
    bool save() const;

private:
    int headerLine(const QByteArray &header) const;
    int firstLineOfTypeInSection(int header, const QByteArray &mimeType) const;
    int primaryLine(const QByteArray &header, const QByteArray &mimeType) const;
    // Takes our entry out of the type's lines except the two kept; emptied lines go.
    void removeOwnEntry(const QByteArray &mimeType, int keep, int alsoKeep);
    QString resolvedPath() const;

    QString m_path;
    QList<QByteArray> m_lines;
    QByteArray m_original;
};
