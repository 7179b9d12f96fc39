#pragma once

#include <QtGlobal>
#include <vector>

struct stat;

// Copies the data of one open file into another, one block per call: inside the kernel
// when both file systems allow it, else through one fixed buffer. Holes of a sparse source
// are passed over, so they stay holes in the copy. Memory use does not depend on the file
// size.
class CopyBlocks
{
public:
    static const qint64 ReadFailed = -1;
    static const qint64 WriteFailed = -2;

    // source: the source file's status, as fstat gave it for in.
    CopyBlocks(int in, int out, const struct stat &source);

    // Bytes of the file passed by this block, data copied or a hole passed over; 0 at the
    // end of the source, or ReadFailed/WriteFailed.
    qint64 next();
    // Gives the copy the length of the source when it ends in a hole; false when that fails.
    bool finish();

private:
    qint64 findData();
    qint64 kernelBlock(qint64 length);
    qint64 bufferBlock(qint64 length);

    int m_in;
    int m_out;
    bool m_useKernel = true;
    bool m_kernelCopied = false;
    bool m_seekHoles;
    bool m_atEnd = false;
    qint64 m_position = 0; // everything before it is done
    qint64 m_dataEnd = 0;  // end of the data run that holds m_position
    qint64 m_written = 0;  // end of the last data written
    std::vector<char> m_buffer;
};
