#pragma once

#include <QString>

// Files and folders that only their owner may read: the log and the local
// store hold customer names, e-mail addresses and phone numbers.
namespace private_files {

// Making private only removes rights: the group's and the others' bits are
// cleared, the owner's are left as found (a read-only file stays read-only).

// Creates the folder with any missing parents with mode 0700 (the parents it
// creates too); an existing folder is made private as well.
bool makeFolder(const QString &path);
// Makes an existing folder private, creating nothing.
bool restrictFolder(const QString &path);
// Creates the file empty with mode 0600 when it is missing, and makes an
// existing one private; its content is never touched.
bool makeFile(const QString &path);
// Makes an existing file private; nothing when it is missing.
bool restrictFile(const QString &path);

} // namespace private_files
