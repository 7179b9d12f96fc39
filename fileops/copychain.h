#pragma once

#include "fileops/qtfilecopier.h"
#include "fileops/qtfilecopier_thread.h"

#include <QString>
#include <memory>
#include <sys/stat.h>

inline bool isSameEntry(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A FIFO would block a copy for good and a device would take the data: besides files and
// folders, only a link is something a copy may replace.
inline bool isSpecialEntry(const struct stat &st)
{
    return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode);
}

// The source and the destination of one request as the steps of one pass see them: each
// path's own status (a link is not followed), read once, when first asked for.
class CopyPathFacts
{
public:
    explicit CopyPathFacts(const CopyRequest &request);

    // nullptr when nothing is there; a dangling link is something.
    const struct stat *source();
    const struct stat *destination();
    bool sourceIsLink();

    // Where this pass's copy went: the destination, or the free name it took instead.
    QString copiedTo;

private:
    const CopyRequest &m_request;
    struct stat m_source {};
    struct stat m_destination {};
    int m_sourceRead = 0; // 0 not read yet, 1 present, -1 missing
    int m_destinationRead = 0;
};

// One decision step of a pass over a request. The steps form a chain, each owning the next;
// a step that does not act asks its successor. A pass builds a fresh chain, so it sees the
// answers as they stand now.
//
// handle() is true when the request is finished, successfully or with an error that does not
// stop it, and false when it stopped on an error the user has to answer. Only the error of the
// last step counts: a step that fails writes its code there.
class ChainNode
{
public:
    explicit ChainNode(ChainNode *successor = nullptr);
    virtual ~ChainNode();
    ChainNode(const ChainNode &) = delete;
    ChainNode &operator=(const ChainNode &) = delete;

    virtual bool handle();
    virtual const CopyRequest &request() const;
    virtual QtCopyThread *thread() const;
    virtual int currentId() const;
    virtual CopyPathFacts &facts();

    // A QtFileCopier::Error code, or whatever code the file server gave for a remote copy.
    int error() const { return m_error; }
    ChainNode *last();

protected:
    bool passOn();
    // Writes the code into the last step and returns false: the request stops on it.
    bool fail(int error);
    void setChainError(int error);
    int chainError();
    bool hasFlag(QtFileCopier::CopyFlag flag) const;

private:
    std::unique_ptr<ChainNode> m_successor;
    int m_error = 0;
};

// Answers for the request before anything else when it was canceled or skipped.
class CanceledNode : public ChainNode
{
public:
    CanceledNode(bool canceled, ChainNode *successor);
    bool handle() override;

private:
    bool m_canceled;
};

class SourceExistsNode : public ChainNode
{
public:
    using ChainNode::ChainNode;
    bool handle() override;
};

// Stops on an existing destination that may not be overwritten, and on a destination that is
// the source itself under another name.
class OverwriteNode : public ChainNode
{
public:
    OverwriteNode(bool overwriteAllowed, bool renameOne, bool renameAll, int renameId, int requestId,
                  ChainNode *successor);
    bool handle() override;

private:
    bool renameMode() const;

    bool m_overwriteAllowed;
    bool m_renameOne;
    bool m_renameAll;
    int m_renameId;
    int m_requestId;
};

class MakeLinksNode : public ChainNode
{
public:
    using ChainNode::ChainNode;
    bool handle() override;
};

// A move within one volume is a rename.
class RenameNode : public ChainNode
{
public:
    using ChainNode::ChainNode;
    bool handle() override;

private:
    bool renameItem();
    void renameChildren(int id);
    void reportDestinationSize(int id, const QString &destination);
};

// Copies (through its successors), then deletes the source of a move.
class MoveNode : public ChainNode
{
public:
    using ChainNode::ChainNode;
    bool handle() override;

private:
    bool copyIsThere();
    bool removeSource();
};

class CopyDirNode : public ChainNode
{
public:
    using ChainNode::ChainNode;
    bool handle() override;
};

// The tail of the chain: copies a file's data, or a link as a link, locally or through the
// file server. It holds what the whole chain asks for: the request, the worker, the id.
class CopyFileNode : public ChainNode
{
public:
    CopyFileNode(const CopyRequest &request, QtCopyThread *worker, int requestId, bool renameOne, bool renameAll,
                 int renameId);
    bool handle() override;
    const CopyRequest &request() const override { return m_request; }
    QtCopyThread *thread() const override { return m_worker; }
    int currentId() const override { return m_requestId; }
    CopyPathFacts &facts() override { return m_facts; }

private:
    bool renameMode() const;
    bool copyLinkAsLink(const QString &destination);
    bool localCopy(const QString &destination);
    int openDestinationFor(const QString &destination, const struct stat &sourceStat, mode_t *openedMode);
    QtFileCopier::Error transfer(int in, int out, const struct stat &sourceStat);
    bool remoteCopy(const QString &destination);
    bool isRemoteCopyable();

    CopyRequest m_request;
    QtCopyThread *m_worker;
    int m_requestId;
    bool m_renameOne;
    bool m_renameAll;
    int m_renameId;
    CopyPathFacts m_facts;
};

// The chain for one pass over a request, head first.
std::unique_ptr<ChainNode> buildCopyChain(QtCopyThread *worker, int id, const QtCopyThread::Request &request,
                                          const QtCopyThread::PassContext &context);

// The first free name "<path less its last extension>_<n>.<extension>", n = 1, 2, 3...
QString copyFreeDestinationName(const QString &destination);
