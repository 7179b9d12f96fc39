#pragma once
// Names that hold bytes no text encoding could read: archive entries written by other tools in
// a legacy encoding (cp866, koi8-r, cp932, ...) without saying which. The codec plug-in hands
// each such byte b (0x80 to 0xFF) over as the private-use character U+EF00 + b; the name is
// kept that way in the program, goes to the file system as the original bytes, and is shown
// with a mark in place of each byte.

#include <QByteArray>
#include <QString>

// The bytes of a path for the file system: UTF-8, except that U+EF80 to U+EFFF become the
// single bytes 0x80 to 0xFF they stand for. No other character turns into a byte below 0x80,
// so a "/" or a NUL appears only where the text holds one.
QByteArray fileSystemName(const QString &path);

// The name as the user sees it: each kept byte becomes U+FFFD, the mark of a character that
// could not be read.
QString shownName(const QString &name);

// The entry name that a name read from the disk is stored under, the same in every format: the
// bytes that the file-name codec kept (U+DC80 to U+DCFF) become U+EF80 to U+EFFF, and a name
// that itself holds a character of that range has each of its bytes kept the same way, so that
// two different names never meet. Only for names that came from the disk.
QString archiveNameOfDiskName(const QString &diskName);

// The name that an entry name from an archive is written to the disk under: a lone half of a
// surrogate pair (a name no UTF-8 can hold) becomes the three bytes of its generalised UTF-8
// form, kept by the file-name codec; everything else stays as it is.
QString diskNameOfArchiveName(const QString &archiveName);

// A name from wide characters, each a code point or a UTF-16 code unit (the plug-in gives
// either), to the terminating zero or for length characters. Unlike the toolkit's conversion it
// keeps a leading U+FEFF, which is part of the name and no byte-order mark.
QString nameOfWideText(const wchar_t *text, int length = -1);
