/*
 * Edits a mimeapps.list file as a list of lines held in memory. load splits the bytes read into
 * lines, associate and unassociate insert, reorder or drop our entry on lines keyed by a MIME
 * type, and save writes text() back only when it differs from what was read. A section is found by
 * an exact trimmed header match and runs to the next line that looks like any header. m_original
 * serves twice: text() uses it to give back the exact bytes when nothing changed, and save uses it
 * to skip the write. Both the lines and m_original come only from load.
 */
#include "core/MimeAppsList.h"

#include "core/FileContentsUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

const QByteArray MimeAppsList::ownEntry = QByteArrayLiteral("Ambrelix.desktop");
const QByteArray MimeAppsList::addedHeader = QByteArrayLiteral("[Added Associations]");
const QByteArray MimeAppsList::defaultHeader = QByteArrayLiteral("[Default Applications]");

namespace {

// Any bracketed line counts, so an unknown "[x]" section also ends the one before it.
bool isHeader(const QByteArray &line)
{
    const QByteArray trimmed = line.trimmed();
    return trimmed.startsWith('[') && trimmed.endsWith(']');
}

// The key of an entry line, the text before its first "="; empty for headers and comments.
QByteArray keyOf(const QByteArray &line)
{
    if (isHeader(line) || line.trimmed().startsWith('#'))
        return QByteArray();
    const int equals = line.indexOf('=');
    return equals < 0 ? QByteArray() : line.left(equals).trimmed();
}

// Takes the text after the first "=" and drops empty parts, so "a.desktop;;b.desktop;" gives
// [a.desktop, b.desktop].
QList<QByteArray> entriesOf(const QByteArray &line)
{
    QList<QByteArray> entries;
    for (const QByteArray &part : line.mid(line.indexOf('=') + 1).split(';')) {
        const QByteArray entry = part.trimmed();
        if (!entry.isEmpty())
            entries << entry;
    }
    return entries;
}

// The line with a new list of entries; a list that ended with ";" keeps doing so.
QByteArray withEntries(const QByteArray &line, const QList<QByteArray> &entries)
{
    const int equals = line.indexOf('=');
    const bool closed = line.mid(equals + 1).trimmed().endsWith(';');
    QByteArray result = line.left(equals + 1);
    for (int i = 0; i < entries.size(); ++i)
        result += (i ? ";" : "") + entries.at(i);
    if (closed)
        result += ';';
    return result;
}

} // namespace

QString MimeAppsList::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/mimeapps.list");
}

// QFileInfo::exists follows the link, so a link that is there with nothing behind it is a symlink
// that does not exist.
QString MimeAppsList::missingLinkTarget(const QString &path)
{
    const QFileInfo info(path);
    return info.isSymLink() && !info.exists() ? info.symLinkTarget() : QString();
}

MimeAppsList::MimeAppsList(const QString &path)
    : m_path(path)
{
}

bool MimeAppsList::load()
{
    const QFileInfo info(m_path);
    // Cleared first, so a failed load leaves no lines behind.
    m_lines.clear();
    if (!missingLinkTarget(m_path).isEmpty())
        return false;
    if (!info.exists()) {
        // The original is set to exactly what text() makes of these lines, so an unedited new list
        // is never written.
        m_original = addedHeader + "\n\n" + defaultHeader + "\n";
        m_lines = {addedHeader, QByteArray(), defaultHeader};
        return true;
    }
    QFile file(m_path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    m_original = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    // "a\nb\n" splits into [a, b, ""] and the empty last part is dropped; "a\nb" gives [a, b], and
    // text() later restores its missing line feed from the original.
    if (!m_original.isEmpty()) {
        m_lines = m_original.split('\n');
        if (m_original.endsWith('\n'))
            m_lines.removeLast();
    }
    return true;
}

// Only the first matching header is found; a repeated header further down is never looked at.
int MimeAppsList::headerLine(const QByteArray &header) const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        if (m_lines.at(i).trimmed() == header)
            return i;
    }
    return -1;
}

int MimeAppsList::firstLineOfTypeInSection(int header, const QByteArray &mimeType) const
{
    for (int i = header + 1; i < m_lines.size() && !isHeader(m_lines.at(i)); ++i) {
        if (keyOf(m_lines.at(i)) == mimeType)
            return i;
    }
    return -1;
}

int MimeAppsList::primaryLine(const QByteArray &header, const QByteArray &mimeType) const
{
    const int line = headerLine(header);
    return line < 0 ? -1 : firstLineOfTypeInSection(line, mimeType);
}

// Under each header our entry becomes first. A missing header is appended at the end, and a
// missing line is inserted straight after its header. A line already holding our entry first and
// only once is left byte for byte. Otherwise duplicates are dropped and our entry is moved to the
// front.
void MimeAppsList::associate(const QByteArray &mimeType)
{
    for (const QByteArray &header : {defaultHeader, addedHeader}) {
        int line = headerLine(header);
        if (line < 0) {
            m_lines << header;
            line = m_lines.size() - 1;
        }
        const int existing = firstLineOfTypeInSection(line, mimeType);
        if (existing < 0) {
            m_lines.insert(line + 1, mimeType + '=' + ownEntry);
            continue;
        }
        QList<QByteArray> entries = entriesOf(m_lines.at(existing));
        if (entries.value(0) == ownEntry && entries.count(ownEntry) == 1)
            continue;
        entries.removeAll(ownEntry);
        entries.prepend(ownEntry);
        m_lines[existing] = withEntries(m_lines.at(existing), entries);
    }

    // The primary lines are looked up again because the insertions above shift indices. Every
    // other line of the type then loses our entry.
    removeOwnEntry(mimeType, primaryLine(defaultHeader, mimeType), primaryLine(addedHeader, mimeType));
}

void MimeAppsList::unassociate(const QByteArray &mimeType)
{
    // -1 matches no index, so every line of the type is cleaned.
    removeOwnEntry(mimeType, -1, -1);
}

// Backwards, so that erasing a line never moves one still to be looked at or kept.
void MimeAppsList::removeOwnEntry(const QByteArray &mimeType, int keep, int alsoKeep)
{
    for (int i = m_lines.size() - 1; i >= 0; --i) {
        if (i == keep || i == alsoKeep || keyOf(m_lines.at(i)) != mimeType)
            continue;
        QList<QByteArray> entries = entriesOf(m_lines.at(i));
        // removeAll returns how many were taken out; a line without our entry keeps its bytes.
        if (!entries.removeAll(ownEntry))
            continue;
        // A line whose only entry was ours goes entirely rather than being left as "type=".
        if (entries.isEmpty())
            m_lines.removeAt(i);
        else
            m_lines[i] = withEntries(m_lines.at(i), entries);
    }
}

bool MimeAppsList::isRegistered(const QByteArray &mimeType) const
{
    for (const QByteArray &line : m_lines) {
        if (keyOf(line) == mimeType && entriesOf(line).contains(ownEntry))
            return true;
    }
    return false;
}

// Lines are joined with "\n"; any other result gets exactly one final line feed.
QByteArray MimeAppsList::text() const
{
    QByteArray body;
    for (int i = 0; i < m_lines.size(); ++i)
        body += (i ? "\n" : "") + m_lines.at(i);
    // Unchanged lines give back the bytes that were read, a missing final line feed included.
    if (body == m_original || body + '\n' == m_original)
        return m_original;
    return body + '\n';
}

// canonicalFilePath is empty for a link to nothing, and save refuses an empty path.
QString MimeAppsList::resolvedPath() const
{
    const QFileInfo info(m_path);
    return info.isSymLink() ? info.canonicalFilePath() : m_path;
}

bool MimeAppsList::save() const
{
    const QByteArray content = text();
    // An unchanged list leaves the file untouched and still counts as saved.
    if (content == m_original)
        return true;
    const QString path = resolvedPath();
    return !path.isEmpty() && replaceFileContent(path, content);
}
