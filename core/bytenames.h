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
