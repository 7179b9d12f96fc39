#pragma once
// The engine's only door to the Deflate codec: raw Deflate streams (no header, no trailer)
// and the ZIP CRC-32. Nothing else in the engine knows which library sits underneath.

#include <cstddef>
#include <cstdint>

uint32_t zCrc32(uint32_t crc, const void *data, size_t count);

class ZInflater
{
public:
    enum Status { More, End, Error };

    ZInflater();
    ~ZInflater();
    ZInflater(const ZInflater &) = delete;
    ZInflater &operator=(const ZInflater &) = delete;

    bool begin();
    void setInput(const uint8_t *data, size_t count);
    size_t inputLeft() const;
    // Inflates into out (at most outSize bytes); produced tells how many came out. More: call
    // again (with more input once inputLeft() is 0); End: the stream is complete.
    Status run(uint8_t *out, size_t outSize, size_t &produced);

private:
    struct Impl;
    Impl *m_impl;
};

class ZDeflater
{
public:
    // Receives each block of compressed output; answers false to stop the compressor.
    using PutFunction = bool (*)(const void *data, size_t count, void *opaque);

    ZDeflater();
    ~ZDeflater();
    ZDeflater(const ZDeflater &) = delete;
    ZDeflater &operator=(const ZDeflater &) = delete;

    // level 1 to 9 (higher values are taken as 9)
    bool begin(int level, PutFunction put, void *opaque);
    // Compresses a buffer; finish ends the stream. False when the codec or the put function fails,
    // and for any call after the stream has ended.
    bool compress(const void *data, size_t count, bool finish);

private:
    struct Impl;
    Impl *m_impl;
};
