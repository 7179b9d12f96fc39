#pragma once

#include <QtGlobal>
#include <vector>

// Copies the data of one open file into another, one block per call: inside the kernel
// when both file systems allow it, else through one fixed buffer. Memory use does not
// depend on the file size.
class CopyBlocks
{
public:
    static const qint64 ReadFailed = -1;
    static const qint64 WriteFailed = -2;

    CopyBlocks(int in, int out);

    // Bytes copied by this block; 0 at the end of the source, or ReadFailed/WriteFailed.
    qint64 next();

private:
    qint64 kernelBlock();
    qint64 bufferBlock();

    int m_in;
    int m_out;
    bool m_useKernel = true;
    bool m_kernelCopied = false;
    std::vector<char> m_buffer;
};
