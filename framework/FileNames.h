#pragma once

#include <QByteArray>
#include <QString>

// File names are bytes, and not every byte string is UTF-8; Qt's own conversions
// (QFile::decodeName and encodeName) turn each byte that is not into U+FFFD, so such
// a file could be listed but never opened. These keep every byte: a name decodes as
// UTF-8, except that each byte outside a valid sequence becomes the lone surrogate
// U+DC80 .. U+DCFF, which encoding turns back into that byte. Valid UTF-8 cannot hold
// a surrogate, so EncodeFileName(DecodeFileName(b)) == b for every b.

QString DecodeFileName(const QByteArray& bytes);
// The inverse of DecodeFileName; any other lone surrogate becomes U+FFFD's bytes.
QByteArray EncodeFileName(const QString& name);
// The name as a user should read it: each kept byte shows as U+FFFD.
QString DisplayFileName(const QString& name);

// The name of an existing file for a path that Qt's lossy decoding produced (from its
// file dialog, say): each part that does not exist as Qt would encode it is matched
// against the folder's entries as Qt would decode them. Returns `path` unchanged when
// no part needs that or no single entry matches.
QString ResolveLossyFileName(const QString& path);
