#pragma once

#include <QString>

// French typography for the texts shown to the operator: a no-break space
// before ":", ";", "?" and "!", and inside the guillemets « », so that a line
// never breaks between a word and its mark. An ordinary space already there
// becomes a no-break one; a mark that follows a word directly and ends the
// word (followed by a space, a line end or the end of the text) gets one.
// Marks inside a word, an address or a time ("https://", "10:30", "?post=")
// are left as they are, and so is a mark after another mark ("?!").
// Only for display: files and log lines keep their own bytes.
namespace typographie {

QString francaise(const QString &text);

} // namespace typographie
