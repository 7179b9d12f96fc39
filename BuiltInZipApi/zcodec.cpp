/*
 * Wraps zlib for raw Deflate streams, opened with negative window bits so no header or trailer is
 * read or written, and for CRC-32, cutting any size_t count into slices that zlib's uInt counters
 * can hold. ZInflater keeps its own input pointer and remaining count across run calls; ZDeflater
 * hands each block of output to the put function given to begin. Begin ends any earlier stream
 * first, and each destructor ends a started one.
 */
#include "BuiltInZipApi/zcodec.h"

#include <zlib.h>

#include <climits>

namespace {
// zlib counts in uInt; larger buffers are fed in slices of this size
constexpr size_t kMaxSlice = UINT_MAX / 2;
}

// Chains like zlib's crc32: pass the previous result to continue or 0 to start; a zero count
// returns crc unchanged.
uint32_t zCrc32(uint32_t crc, const void *data, size_t count)
{
    auto bytes = static_cast<const Bytef *>(data);
    while (count > 0) {
        const size_t slice = count < kMaxSlice ? count : kMaxSlice;
        crc = uint32_t(crc32(crc, bytes, uInt(slice)));
        bytes += slice;
        count -= slice;
    }
    return crc;
}

struct ZInflater::Impl
{
    z_stream stream {};
    bool started = false;
    const uint8_t *input = nullptr;
    size_t inputLeft = 0;
};

ZInflater::ZInflater() : m_impl(new Impl) {}

ZInflater::~ZInflater()
{
    if (m_impl->started)
        inflateEnd(&m_impl->stream);
    delete m_impl;
}

bool ZInflater::begin()
{
    if (m_impl->started)
        inflateEnd(&m_impl->stream);
    m_impl->stream = z_stream();
    m_impl->input = nullptr;
    m_impl->inputLeft = 0;
    m_impl->started = inflateInit2(&m_impl->stream, -MAX_WBITS) == Z_OK;
    return m_impl->started;
}

void ZInflater::setInput(const uint8_t *data, size_t count)
{
    m_impl->input = data;
    m_impl->inputLeft = count;
}

size_t ZInflater::inputLeft() const
{
    return m_impl->inputLeft;
}

ZInflater::Status ZInflater::run(uint8_t *out, size_t outSize, size_t &produced)
{
    produced = 0;
    if (!m_impl->started)
        return Error;
    z_stream &s = m_impl->stream;
    // One call takes at most a slice of input and of output; input left over stays for the next
    // call.
    const size_t inSlice = m_impl->inputLeft < kMaxSlice ? m_impl->inputLeft : kMaxSlice;
    const size_t outSlice = outSize < kMaxSlice ? outSize : kMaxSlice;
    s.next_in = const_cast<Bytef *>(m_impl->input);
    s.avail_in = uInt(inSlice);
    s.next_out = out;
    s.avail_out = uInt(outSlice);
    const int rc = inflate(&s, Z_NO_FLUSH);
    const size_t consumed = inSlice - s.avail_in;
    m_impl->input += consumed;
    m_impl->inputLeft -= consumed;
    produced = outSlice - s.avail_out;
    if (rc == Z_STREAM_END)
        return End;
    // Z_BUF_ERROR counts as More when anything moved or the input is used up, so the caller can
    // add input, and as Error when the call could make no progress at all.
    if (rc == Z_OK || (rc == Z_BUF_ERROR && (consumed > 0 || produced > 0 || m_impl->inputLeft == 0)))
        return More;
    return Error;
}

struct ZDeflater::Impl
{
    z_stream stream {};
    bool started = false;
    bool finished = false; // the stream has its end; zlib takes nothing more
    PutFunction put = nullptr;
    void *opaque = nullptr;
};

ZDeflater::ZDeflater() : m_impl(new Impl) {}

ZDeflater::~ZDeflater()
{
    if (m_impl->started)
        deflateEnd(&m_impl->stream);
    delete m_impl;
}

bool ZDeflater::begin(int level, PutFunction put, void *opaque)
{
    if (m_impl->started)
        deflateEnd(&m_impl->stream);
    m_impl->stream = z_stream();
    m_impl->finished = false;
    m_impl->put = put;
    m_impl->opaque = opaque;
    // Levels are clamped to 1..9, so 0 and negative levels compress at level 1.
    if (level < 1)
        level = 1;
    if (level > 9)
        level = 9;
    m_impl->started = deflateInit2(&m_impl->stream, level, Z_DEFLATED, -MAX_WBITS, 8,
                                   Z_DEFAULT_STRATEGY) == Z_OK;
    return m_impl->started;
}

bool ZDeflater::compress(const void *data, size_t count, bool finish)
{
    if (!m_impl->started || m_impl->finished)
        return false;
    z_stream &s = m_impl->stream;
    auto bytes = static_cast<const Bytef *>(data);
    Bytef out[32768];
    // The outer loop runs at least once, so a call with no bytes and finish set still ends the
    // stream, as closing a written entry needs.
    do {
        const size_t slice = count < kMaxSlice ? count : kMaxSlice;
        const bool last = slice == count;
        s.next_in = const_cast<Bytef *>(bytes);
        s.avail_in = uInt(slice);
        const int flush = finish && last ? Z_FINISH : Z_NO_FLUSH;
        int rc;
        do {
            s.next_out = out;
            s.avail_out = sizeof out;
            rc = deflate(&s, flush);
            if (rc == Z_STREAM_ERROR)
                return false;
            const size_t produced = sizeof out - s.avail_out;
            if (produced > 0 && !m_impl->put(out, produced, m_impl->opaque))
                return false;
        } while (s.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        m_impl->finished = rc == Z_STREAM_END;
        bytes += slice;
        count -= slice;
    } while (count > 0);
    return true;
}
