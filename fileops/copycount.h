#pragma once

#include <QString>
#include <functional>

// What a copy of a folder tree will report: every entry below the folder (files, links,
// folders, hidden ones too) and the bytes of its regular files. Links are not followed.
struct TreeCount
{
    qint64 bytes = 0;
    int entries = 0;
};

// Adds the folder's tree to the count. keepGoing is asked between entries, now and then; when
// it answers false the count stops and false is returned.
bool countTree(const QString &folder, TreeCount &count, const std::function<bool()> &keepGoing);
