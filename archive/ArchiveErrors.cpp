/*
 * Turns archive status codes into translated messages. problemsText merges an archive's error and
 * warning flag words, names each known bit from FlagTexts, shows the remaining bits as one hex
 * number, and then adds the archive's own error and warning strings. The two public wrappers
 * differ only in the bits they mask out first. Item results, extraction HRESULTs and errno values
 * each have their own lookup, and unknown codes are shown in hex.
 */
#include "archive/ArchiveErrors.h"

#include "archive/MyWindows.h"

#include <QCoreApplication>
#include <QStringList>

#include <cerrno>
#include <cstring>

namespace {

struct FlagText
{
    quint32 flag;
    const char *text;
};

// Messages appear in this order; a set bit listed nowhere falls through to the hex remainder.
const FlagText FlagTexts[] = {
    {kArcFlagIsNotArc, QT_TRANSLATE_NOOP("filearchive", "Is not an archive")},
    {kArcFlagHeadersError, QT_TRANSLATE_NOOP("filearchive", "Headers error")},
    {kArcFlagEncryptedHeadersError, QT_TRANSLATE_NOOP("filearchive", "Headers error in encrypted archive")},
    {kArcFlagUnavailableStart, QT_TRANSLATE_NOOP("filearchive", "The start of the archive is missing")},
    {kArcFlagUnconfirmedStart, QT_TRANSLATE_NOOP("filearchive", "The start of the archive is not confirmed")},
    {kArcFlagUnexpectedEnd, QT_TRANSLATE_NOOP("filearchive", "Unexpected end of archive")},
    {kArcFlagUnsupportedMethod, QT_TRANSLATE_NOOP("filearchive", "Unsupported method")},
    {kArcFlagUnsupportedFeature, QT_TRANSLATE_NOOP("filearchive", "Unsupported feature")},
    {kArcFlagDataError, QT_TRANSLATE_NOOP("filearchive", "Data error")},
    {kArcFlagCrcError, QT_TRANSLATE_NOOP("filearchive", "CRC error")},
};

struct ResultText
{
    qint32 result;
    const char *text;
};

// Item results are matched by exact value, not as bits.
const ResultText ItemResultTexts[] = {
    {kOpResUnsupportedMethod, QT_TRANSLATE_NOOP("filearchive", "Unsupported method")},
    {kOpResDataError, QT_TRANSLATE_NOOP("filearchive", "Data error")},
    {kOpResCRCError, QT_TRANSLATE_NOOP("filearchive", "CRC error")},
    {kOpResUnavailable, QT_TRANSLATE_NOOP("filearchive", "The data is not available")},
    {kOpResUnexpectedEnd, QT_TRANSLATE_NOOP("filearchive", "Unexpected end of archive")},
    {kOpResIsNotArc, QT_TRANSLATE_NOOP("filearchive", "Is not an archive")},
    {kOpResHeadersError, QT_TRANSLATE_NOOP("filearchive", "Headers error")},
    {kOpResWrongPassword, QT_TRANSLATE_NOOP("filearchive", "Wrong password")},
};

QString unknownError(quint32 code)
{
    // Example: 255 gives "Unknown error 0xff".
    return QCoreApplication::translate("filearchive", "Unknown error %1")
            .arg(QStringLiteral("0x%1").arg(code, 0, 16));
}

quint32 flagsProperty(IInArchive *archive, PROPID id)
{
    PROPVARIANT value{};
    quint32 flags = 0;
    if (archive->GetArchiveProperty(id, &value) == S_OK && value.vt == VT_UI4)
        flags = value.ulVal;
    // Reached whether or not the read succeeded, releasing whatever the call stored in the
    // variant.
    VariantClear(&value);
    return flags;
}

QString textProperty(IInArchive *archive, PROPID id)
{
    PROPVARIANT value{};
    QString text;
    // A null string or a value of another type gives an empty text, which problemsText skips.
    if (archive->GetArchiveProperty(id, &value) == S_OK && value.vt == VT_BSTR && value.bstrVal)
        text = QString::fromWCharArray(value.bstrVal).trimmed();
    VariantClear(&value);
    return text;
}

QString problemsText(IInArchive *archive, quint32 ignoredFlags)
{
    if (!archive)
        return QString();
    // Ignored bits are cleared before anything is named: with DataAfterEnd ignored, a word holding
    // only that bit yields an empty text.
    const quint32 flags = (flagsProperty(archive, kpidErrorFlags) | flagsProperty(archive, kpidWarningFlags))
                          & ~ignoredFlags;
    QStringList problems;
    quint32 named = 0;
    for (const FlagText &entry : FlagTexts) {
        if (flags & entry.flag) {
            problems << QCoreApplication::translate("filearchive", entry.text);
            named |= entry.flag;
        }
    }
    // Example: if no entry names bits 0x1000 and 0x4000, they are shown together as "0x5000".
    if (flags & ~named)
        problems << QStringLiteral("0x%1").arg(flags & ~named, 0, 16);
    for (const PROPID id : {kpidError, kpidWarning}) {
        const QString text = textProperty(archive, id);
        // Added unless equal to an entry already listed, so text that matches a flag's translated
        // message appears only once.
        if (!text.isEmpty() && !problems.contains(text))
            problems << text;
    }
    return problems.join(QStringLiteral(", "));
}

} // namespace

QString archiveErrorText(IInArchive *archive)
{
    // Data after the end of an archive is not reported.
    return problemsText(archive, kArcFlagDataAfterEnd);
}

QString openFailureText(IInArchive *archive)
{
    // IsNotArc is masked as well, so only the other reasons are listed.
    return problemsText(archive, kArcFlagDataAfterEnd | kArcFlagIsNotArc);
}

QString itemResultText(qint32 result)
{
    for (const ResultText &entry : ItemResultTexts)
        if (entry.result == result)
            return QCoreApplication::translate("filearchive", entry.text);
    return unknownError(quint32(result));
}

QString extractResultText(HRESULT result)
{
    switch (quint32(result)) {
    case quint32(S_FALSE): return QCoreApplication::translate("filearchive", "Data error");
    case quint32(E_NOTIMPL): return QCoreApplication::translate("filearchive", "Unsupported feature");
    case quint32(E_OUTOFMEMORY): return QCoreApplication::translate("filearchive", "Not enough memory");
    default: return unknownError(quint32(result));
    }
}

QString accessFailureText(int error)
{
    if (error == EROFS)
        return QCoreApplication::translate("filearchive", "Read-only file system");
    return QCoreApplication::translate("filearchive", "Permission denied");
}

QString failureReasonText(int error)
{
    // EACCES and EPERM share one message and EROFS has its own, as does ENOSPC; any other value
    // uses the C library's text in the local encoding.
    if (error == EACCES || error == EPERM || error == EROFS)
        return accessFailureText(error);
    if (error == ENOSPC)
        return QCoreApplication::translate("filearchive", "No space left on device");
    return QString::fromLocal8Bit(std::strerror(error));
}
