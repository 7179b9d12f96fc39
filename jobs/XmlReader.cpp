#include "jobs/XmlReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <limits>

namespace {

constexpr qint64 MiB = 1048576;

// What a job file says, before it becomes a record.
struct JobFileValues
{
    bool compress = false;
    QString password;
    E_PathType pathType = PT_Relative;
    ZipFormat format = 0; // a job file without a format gets the record's own default
    qint64 volumeSize = -1;
    QString target;
    QStringList files;
};

// The job file's messages, translated in the reader's own context.
struct JobFileText
{
    Q_DECLARE_TR_FUNCTIONS(XmlReader)
};

void setError(QString *errorText, const QString &text)
{
    if (errorText)
        *errorText = text;
}

QString jobFilePath(const QString &folder, const QString &text)
{
    if (QDir::isAbsolutePath(text))
        return QDir::cleanPath(text);
    return QDir::cleanPath(folder + QLatin1Char('/') + text);
}

// Mebibytes to bytes; 0, a negative number, no number or one too large for 64 bits
// means a single file.
qint64 volumeSizeFromText(const QString &text)
{
    bool ok = false;
    const qint64 mebibytes = text.trimmed().toLongLong(&ok);
    if (!ok || mebibytes <= 0 || mebibytes > std::numeric_limits<qint64>::max() / MiB)
        return -1;
    return mebibytes * MiB;
}

QString elementText(QXmlStreamReader &reader)
{
    return reader.readElementText(QXmlStreamReader::SkipChildElements);
}

// Reads the children of Main; a later element of the same name replaces an earlier one.
// An element cut short by an XML error does not count.
void readMain(QXmlStreamReader &reader, const QString &folder, JobFileValues &values)
{
    static const QStringList textElements{"operation", "password", "pathsMode", "format", "volume", "target"};
    while (reader.readNextStartElement()) {
        const QString name = reader.name().toString();
        if (name == QLatin1String("files")) {
            values.files = readFiles(reader, folder);
            continue;
        }
        if (!textElements.contains(name)) {
            reader.skipCurrentElement();
            continue;
        }
        const QString text = elementText(reader);
        if (reader.hasError())
            return;
        if (name == QLatin1String("operation"))
            values.compress = text == QLatin1String("Compress");
        else if (name == QLatin1String("password"))
            values.password = text;
        else if (name == QLatin1String("pathsMode"))
            values.pathType = pathTypeFromString(text);
        else if (name == QLatin1String("format"))
            values.format = stringToZipFormat(text);
        else if (name == QLatin1String("volume"))
            values.volumeSize = volumeSizeFromText(text);
        else
            values.target = text;
    }
}

// Offset of the first byte that does not belong to a well-formed UTF-8 sequence (an overlong
// form, a surrogate or a code point beyond U+10FFFF included); -1 when there is none.
int firstInvalidUtf8(const QByteArray &bytes)
{
    const int size = bytes.size();
    int i = 0;
    while (i < size) {
        const uchar lead = uchar(bytes.at(i));
        int length = 1;
        uint lowest = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            lowest = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            lowest = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            lowest = 0x10000;
        } else {
            return i;
        }
        if (i + length > size)
            return i;
        uint codePoint = lead & (0xFF >> (length + 1));
        for (int k = 1; k < length; ++k) {
            const uchar next = uchar(bytes.at(i + k));
            if ((next & 0xC0) != 0x80)
                return i;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if (codePoint < lowest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return i;
        i += length;
    }
    return -1;
}

// The reader tells a byte its decoder refused only by its message, which is the toolkit's own
// text, translated in the toolkit's context as the reader translates it.
bool isEncodingError(const QXmlStreamReader &reader)
{
    static const char context[] = "QXmlStream";
    static const char message[] = "Encountered incorrectly encoded content.";
    return reader.errorString() == QCoreApplication::translate(context, message);
}

// The reader places a wrongly encoded byte where its decoder happened to stop, not where the
// byte is: the byte is found here, by its line and its column in characters.
bool findEncodingFault(QIODevice &device, int &line, int &column)
{
    if (!device.seek(0))
        return false;
    const QByteArray bytes = device.readAll();
    const int fault = firstInvalidUtf8(bytes);
    if (fault < 0)
        return false;
    const int lineStart = fault > 0 ? bytes.lastIndexOf('\n', fault - 1) + 1 : 0;
    line = bytes.left(lineStart).count('\n') + 1;
    column = QString::fromUtf8(bytes.mid(lineStart, fault - lineStart)).size() + 1;
    return true;
}

// A job file counts only as a whole: one that is not well-formed runs nothing. Entities beyond
// the five predefined ones are refused as well: an undeclared one is an error anyway, an
// external one would be left out silently (it is never read), and declared ones can grow
// without bound. Gives the file, line and column of the first fault.
bool isWellFormed(QIODevice &device, const QString &jobFile, QString *errorText)
{
    QXmlStreamReader reader(&device);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD && !reader.entityDeclarations().isEmpty())
            reader.raiseError(JobFileText::tr("A job file may declare no entities."));
        else if (token == QXmlStreamReader::EntityReference)
            reader.raiseError(JobFileText::tr("The entity \"%1\" is not read.").arg(reader.name()));
    }
    if (!reader.hasError())
        return true;
    int line = 0;
    int column = 0;
    if (isEncodingError(reader) && findEncodingFault(device, line, column)) {
        setError(errorText, JobFileText::tr("Cannot read the job file %1:%2:%3: this byte is not UTF-8 text, and a "
                                            "job file must be UTF-8.")
                                    .arg(jobFile)
                                    .arg(line)
                                    .arg(column));
        return false;
    }
    setError(errorText, JobFileText::tr("Cannot read the job file %1:%2:%3: %4")
                                .arg(jobFile)
                                .arg(reader.lineNumber())
                                .arg(reader.columnNumber() + 1)
                                .arg(reader.errorString()));
    return false;
}

CompressOptions *makeCompressOptions(const JobFileValues &values, const QString &folder)
{
    auto *options = new CompressOptions;
    options->format = values.format;
    options->files = values.files;
    options->baseDirectory =
            CompressOptions::getBaseDirectory(values.pathType, QFileInfo(values.files.first()).absolutePath());
    options->archivePath = jobFilePath(folder, values.target);
    options->volumeSize = values.volumeSize;
    options->password = values.password;
    return options;
}

ExtractOptions *makeExtractOptions(const JobFileValues &values, const QString &folder)
{
    auto *options = new ExtractOptions;
    options->targetDirectory = jobFilePath(folder, values.target);
    options->archivePath = values.files.first();
    options->password = values.password;
    return options;
}

} // namespace

ZipFormat stringToZipFormat(const QString &text)
{
    static const struct
    {
        const char *word;
        ZipFormat format;
    } words[] = {{"7z", 0},     {"qz", 7},     {"zip", 6},        {"tar", 3},
                 {"wim", 4},    {"tar_xz", 8}, {"tar_bzip2", 9},  {"tar_gzip", 10}};
    for (const auto &entry : words) {
        if (text == QLatin1String(entry.word))
            return entry.format;
    }
    return 6;
}

E_PathType pathTypeFromString(const QString &text)
{
    if (text == QLatin1String("full"))
        return PT_Full;
    if (text == QLatin1String("absolute"))
        return PT_Absolute;
    return PT_Relative;
}

QStringList readFiles(QXmlStreamReader &reader, const QString &folder)
{
    QStringList files;
    while (reader.readNextStartElement()) {
        if (!reader.name().startsWith(QLatin1String("file"))) {
            reader.skipCurrentElement();
            continue;
        }
        // An empty entry would name the job file's own folder.
        const QString text = elementText(reader);
        if (reader.hasError())
            break;
        if (!text.isEmpty())
            files << jobFilePath(folder, text);
    }
    return files;
}

bool parseXml(const QString &jobFile, std::unique_ptr<CompressOptions> &compress,
              std::unique_ptr<ExtractOptions> &extract, QString *errorText)
{
    QFile file(jobFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        setError(errorText, JobFileText::tr("Cannot read the job file \"%1\": %2").arg(jobFile, file.errorString()));
        return false;
    }
    if (!isWellFormed(file, jobFile, errorText) || !file.seek(0))
        return false;
    const QString folder = QFileInfo(jobFile).path();
    JobFileValues values;
    QXmlStreamReader reader(&file);
    if (reader.readNextStartElement() && reader.name() != QLatin1String("Main")) {
        setError(errorText, JobFileText::tr("The job file \"%1\" begins with the element \"%2\": a job file's "
                                            "outermost element is \"Main\".")
                                    .arg(jobFile, reader.name().toString()));
        return false;
    }
    readMain(reader, folder, values);
    file.close();

    if (values.files.isEmpty()) {
        setError(errorText, JobFileText::tr("The job file \"%1\" names no file.").arg(jobFile));
        return false;
    }
    if (values.compress && values.target.isEmpty()) {
        setError(errorText, JobFileText::tr("The job file \"%1\" names no archive to write.").arg(jobFile));
        return false;
    }
    if (values.compress)
        compress.reset(makeCompressOptions(values, folder));
    else
        extract.reset(makeExtractOptions(values, folder));
    return true;
}
