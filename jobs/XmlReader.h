#pragma once
// Reads an XML job file: one compress or extract job to run without dialogs.
//
//   <Main>
//     <operation>Compress</operation>   any other text, or none: extract
//     <password>...</password>
//     <pathsMode>relative|full|absolute</pathsMode>
//     <format>7z|zip|tar|wim|qz|tar_xz|tar_bzip2|tar_gzip</format>
//     <volume>100</volume>              MiB; 0 or no number: one file
//     <target>out.7z</target>           compress: the archive; extract: the destination
//     <files><file>docs</file><file2>notes.txt</file2></files>
//   </Main>
//
// Relative paths are taken from the folder that holds the job file; absolute ones stay.

#include "archive/CCompressOptions.h"

#include <QString>
#include <QStringList>
#include <memory>

class QXmlStreamReader;

// Reads the job file into exactly one new record: compress for a compress job, extract
// otherwise; the other pointer is left untouched. Returns false, with a message in
// *errorText and no record made, when the file cannot be read, is no job file (its outermost
// element is not Main), names no file, or is a compress job that names no archive to write.
bool parseXml(const QString &jobFile, std::unique_ptr<CompressOptions> &compress,
              std::unique_ptr<ExtractOptions> &extract, QString *errorText = nullptr);

// "7z", "qz", "zip", "tar", "wim", "tar_xz", "tar_bzip2", "tar_gzip"; anything else is zip.
ZipFormat stringToZipFormat(const QString &text);
// "relative", "full", "absolute"; anything else is relative.
E_PathType pathTypeFromString(const QString &text);
// Reads the children of the current element up to its end: each one whose name begins
// with "file" names one path; empty ones and other children are skipped.
QStringList readFiles(QXmlStreamReader &reader, const QString &folder);
