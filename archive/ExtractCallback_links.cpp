// Hard links: an item that names an earlier item of the archive as the file it is another name
// of carries no data of its own; it gets the file that this extraction wrote for that item.

#include "archive/ExtractCallback.h"

#include "archive/ExtractConflictHandler.h"
#include "archive/MyWindows.h"
#include "archive/bufferstreams.h"
#include "archive/filearchive.h"
#include "core/bytenames.h"

#include <QFile>

bool ExtractCallback::declaresHardLinks(IInArchive *archive)
{
    quint32 count = 0;
    if (!archive || archive->GetNumberOfProperties(&count) != S_OK)
        return false;
    for (quint32 i = 0; i < count; ++i) {
        BSTR name = nullptr;
        PROPID id = kpidNoProperty;
        VARTYPE type = VT_EMPTY;
        const bool found = archive->GetPropertyInfo(i, &name, &id, &type) == S_OK && id == kpidHardLink;
        SysFreeString(name);
        if (found)
            return true;
    }
    return false;
}

// An item path as a key that the archive's other spellings of it ("./a", "a//b") also give.
QString ExtractCallback::itemKey(const QString &itemPath)
{
    return entryPathComponents(itemPath).join(QLatin1Char('/'));
}

// A file item with a link target and no data; the data, where an archive gives some, is the
// item's own.
bool ExtractCallback::isHardLink() const
{
    return !m_isDir && m_size == 0 && !m_hardLinkTarget.isEmpty() && m_singleOutputFile.isEmpty();
}

// The file of an item that lay at the same path before (one of another folder's, with names
// only) is gone: no further name of it can be made from what is there now.
void ExtractCallback::rememberExtracted()
{
    if (!m_hardLinksPossible)
        return;
    const QString replaced = m_extractedItemAt.value(m_targetPath);
    if (m_extractedFiles.value(replaced) == m_targetPath)
        m_extractedFiles.remove(replaced);
    const QString key = itemKey(m_itemPath);
    m_extractedFiles.insert(key, m_targetPath);
    m_extractedItemAt.insert(m_targetPath, key);
}

// Where this extraction wrote the item the link names; empty, with the reason reported, when
// the link leads out of the archive or its item was not written.
QString ExtractCallback::hardLinkSource()
{
    QString target = m_hardLinkTarget;
    target.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (target.startsWith(QLatin1Char('/')) || entryPathComponents(target).contains(QStringLiteral(".."))) {
        reportError(LS_LinkOutsideTarget, {m_itemPath, m_hardLinkTarget});
        return QString();
    }
    const QString source = m_extractedFiles.value(itemKey(target));
    if (source.isEmpty())
        reportError(LS_LinkTargetNotExtracted, {m_itemPath, m_hardLinkTarget});
    return source;
}

// The link is made at once: the plug-in has no data to give for it. GoOn, SkipItem or the
// result that ends the extraction.
HRESULT ExtractCallback::handleHardLinkItem()
{
    const QString source = hardLinkSource();
    if (source.isEmpty())
        return ExtractConflictHandler::SkipItem;
    const HRESULT decision = askAboutExistingTarget();
    if (decision != ExtractConflictHandler::GoOn)
        return decision;
    if (!makeItemFolder() || !linkOrCopyContainedFile(m_targetFolder, source, m_targetPath)) {
        reportError(LS_CannotCreateFile, {m_targetPath});
        return ExtractConflictHandler::SkipItem;
    }
    m_writtenFiles.append({m_targetPath, m_exactAtime, m_exactMtime, m_unixMode});
    rememberExtracted();
    return ExtractConflictHandler::GoOn;
}

// ---------------------------------------------------------------------------------------------
// Symbolic links: the item's target is kept (from its own property, or from the item's data)
// and the link is made at the end of the extraction, with its target as stored.

namespace {

// The longest link target taken from an item's data.
constexpr int kLinkTargetLimit = 65536;

} // namespace

HRESULT ExtractCallback::handleSymLinkItem()
{
    const HRESULT decision = askAboutExistingTarget();
    if (decision != ExtractConflictHandler::GoOn)
        return decision;
    auto *buffer = new BufferOutStream(kLinkTargetLimit);
    m_outStream = buffer;
    m_linkData = buffer;
    m_itemState = ItemState::SymLink;
    return ExtractConflictHandler::GoOn;
}

void ExtractCallback::keepSymLink()
{
    const QByteArray target = m_symLinkTarget.isEmpty() ? (m_linkData ? m_linkData->bytes() : QByteArray())
                                                        : fileSystemName(m_symLinkTarget);
    if (target.isEmpty() || target.contains('\0')) {
        reportError(LS_CannotCreateFile, {m_targetPath});
        return;
    }
    m_pendingLinks.append({m_targetPath, target});
}

// An attempt that ends in a wrong password makes none: the next attempt meets them again.
void ExtractCallback::makeSymLinks()
{
    const QList<PendingLink> links = m_pendingLinks;
    m_pendingLinks.clear();
    if (m_wrongPasswordSeen)
        return;
    for (const PendingLink &link : links) {
        ContainedNewFile file;
        if (!file.openAsSymLink(m_targetFolder, link.target, link.path) || !file.commit()) {
            reportError(LS_CannotCreateFile, {link.path});
            continue;
        }
        rememberCreatedFolders(file.createdFolders());
    }
}
