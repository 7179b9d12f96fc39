#include "core/filenamecodec.h"

#include <QTextCodec>

namespace {

const ushort EscapeBase = 0xDC00;
const int Utf8Mib = 106;

bool isEscapedByte(ushort unit)
{
    return unit >= EscapeBase + 0x80 && unit <= EscapeBase + 0xFF;
}

// Bytes of a sequence that a chunk ended in, kept for the next chunk of a stream: the count in
// state_data[0], the bytes in state_data[1].
QByteArray takePending(QTextCodec::ConverterState *state)
{
    QByteArray pending;
    if (!state)
        return pending;
    const uint count = state->state_data[0];
    for (uint i = 0; i < count && i < 3; ++i)
        pending.append(char((state->state_data[1] >> (8 * i)) & 0xFF));
    state->state_data[0] = 0;
    state->state_data[1] = 0;
    return pending;
}

void keepPending(QTextCodec::ConverterState *state, const char *bytes, int count)
{
    state->state_data[0] = uint(count);
    state->state_data[1] = 0;
    for (int i = 0; i < count; ++i)
        state->state_data[1] |= uint(uchar(bytes[i])) << (8 * i);
}

// The length of the UTF-8 sequence that begins with lead, with the smallest code point it may
// carry; 0 for a byte that begins none.
int sequenceLength(uchar lead, uint *codePoint, uint *smallest)
{
    if ((lead & 0xE0) == 0xC0) {
        *codePoint = lead & 0x1F;
        *smallest = 0x80;
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        *codePoint = lead & 0x0F;
        *smallest = 0x800;
        return 3;
    }
    if ((lead & 0xF8) == 0xF0) {
        *codePoint = lead & 0x07;
        *smallest = 0x10000;
        return 4;
    }
    return 0;
}

class FileNameCodec : public QTextCodec
{
public:
    QByteArray name() const override { return QByteArrayLiteral("UTF-8 (file names kept byte for byte)"); }
    // Not UTF-8's own number: the toolkit checks names against that codec's rules by it.
    int mibEnum() const override { return -Utf8Mib; }

protected:
    QString convertToUnicode(const char *in, int length, ConverterState *state) const override;
    QByteArray convertFromUnicode(const QChar *in, int length, ConverterState *state) const override;
};

QString FileNameCodec::convertToUnicode(const char *in, int length, ConverterState *state) const
{
    // Without bytes left over from a previous chunk, the input is read where it lies.
    const QByteArray pending = takePending(state);
    const QByteArray bytes =
            pending.isEmpty() ? QByteArray::fromRawData(in, length) : pending + QByteArray(in, length);
    const int size = bytes.size();
    QString text;
    text.reserve(size);
    int i = 0;
    while (i < size) {
        const uchar lead = uchar(bytes.at(i));
        if (lead < 0x80) {
            text.append(QChar(lead));
            ++i;
            continue;
        }
        uint codePoint = 0;
        uint smallest = 0;
        const int needed = sequenceLength(lead, &codePoint, &smallest);
        int got = 1;
        while (needed > 0 && got < needed && i + got < size && (uchar(bytes.at(i + got)) & 0xC0) == 0x80) {
            codePoint = (codePoint << 6) | (uchar(bytes.at(i + got)) & 0x3F);
            ++got;
        }
        if (needed > 0 && got < needed && i + got == size && state) {
            // A stream's chunk ended inside the sequence: the next chunk completes it.
            keepPending(state, bytes.constData() + i, got);
            break;
        }
        const bool valid = needed > 0 && got == needed && codePoint >= smallest && codePoint <= 0x10FFFF
                           && (codePoint < 0xD800 || codePoint > 0xDFFF);
        if (!valid) {
            text.append(QChar(ushort(EscapeBase + lead)));
            ++i;
            continue;
        }
        if (codePoint > 0xFFFF) {
            text.append(QChar(QChar::highSurrogate(codePoint)));
            text.append(QChar(QChar::lowSurrogate(codePoint)));
        } else {
            text.append(QChar(ushort(codePoint)));
        }
        i += needed;
    }
    return text;
}

QByteArray FileNameCodec::convertFromUnicode(const QChar *in, int length, ConverterState *state) const
{
    QByteArray bytes;
    bytes.reserve(length * 3);
    // A high surrogate that a stream's chunk ended with waits in state_data[0].
    const QString units = state && state->state_data[0]
                                  ? QChar(ushort(state->state_data[0])) + QString::fromRawData(in, length)
                                  : QString::fromRawData(in, length);
    if (state)
        state->state_data[0] = 0;
    const int size = units.size();
    for (int i = 0; i < size; ++i) {
        const ushort unit = units.at(i).unicode();
        if (isEscapedByte(unit)) {
            bytes.append(char(unit - EscapeBase));
            continue;
        }
        uint codePoint = unit;
        if (QChar::isHighSurrogate(unit)) {
            if (i + 1 == size && state) {
                state->state_data[0] = unit;
                break;
            }
            if (i + 1 < size && QChar::isLowSurrogate(units.at(i + 1).unicode())) {
                codePoint = QChar::surrogateToUcs4(unit, units.at(i + 1).unicode());
                ++i;
            } else {
                codePoint = 0;
            }
        } else if (QChar::isLowSurrogate(unit)) {
            codePoint = 0;
        }
        if (codePoint == 0 && unit != 0) {
            // A half of a pair that no byte stands for: written as the toolkit's codec does.
            bytes.append('?');
            if (state)
                ++state->invalidChars;
            continue;
        }
        if (codePoint < 0x80) {
            bytes.append(char(codePoint));
        } else if (codePoint < 0x800) {
            bytes.append(char(0xC0 | (codePoint >> 6)));
            bytes.append(char(0x80 | (codePoint & 0x3F)));
        } else if (codePoint < 0x10000) {
            bytes.append(char(0xE0 | (codePoint >> 12)));
            bytes.append(char(0x80 | ((codePoint >> 6) & 0x3F)));
            bytes.append(char(0x80 | (codePoint & 0x3F)));
        } else {
            bytes.append(char(0xF0 | (codePoint >> 18)));
            bytes.append(char(0x80 | ((codePoint >> 12) & 0x3F)));
            bytes.append(char(0x80 | ((codePoint >> 6) & 0x3F)));
            bytes.append(char(0x80 | (codePoint & 0x3F)));
        }
    }
    return bytes;
}

} // namespace

void installFileNameCodec()
{
    static bool installed = false;
    QTextCodec *current = QTextCodec::codecForLocale();
    if (installed || !current || current->mibEnum() != Utf8Mib)
        return;
    installed = true;
    // The toolkit keeps every codec made, and deletes them at exit.
    QTextCodec::setCodecForLocale(new FileNameCodec);
}
