/*
 * Maps file names between raw bytes and QString without losing a byte, and finds the real name
 * behind a path that Qt decoded lossily. Decoding walks the bytes one valid UTF-8 sequence at a
 * time and turns a byte that fits none into a lone surrogate, which encoding maps back. The lookup
 * on disk uses both directions: it encodes each path part to test for it, and decodes the bytes it
 * settled on.
 */
#include "framework/FileNames.h"

#include <QFile>
#include <QStringList>

#include <filesystem>
#include <system_error>

namespace {

constexpr char16_t kFirstEscape = 0xDC80;
constexpr char16_t kLastEscape = 0xDCFF;

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at `at` (1 to 4) and its code point, or 0.
int ValidSequence(const QByteArray& bytes, qsizetype at, char32_t& point) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    int length = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        point = lead;
        return 1;
    }
    // Lead bytes C0 and C1 could only start overlong forms, and F5 upwards only code points past
    // U+10FFFF, so neither group is accepted.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (at + length > bytes.size()) {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[at + i]);
        if (!IsContinuation(byte)) {
            return 0;
        }
        point = (point << 6) | (byte & 0x3F);
    }
    // The lead byte alone does not rule out overlong forms or surrogates: E0 80 80 gives 0, below
    // 0x800, and ED A0 80 gives 0xD800, so both return 0. An encoded surrogate let through here
    // could not be told from a kept byte.
    const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
    return point < least || point > 0x10FFFF || surrogate ? 0 : length;
}

void AppendUtf8(QByteArray& out, char32_t point) {
    if (point < 0x80) {
        out.append(static_cast<char>(point));
    } else if (point < 0x800) {
        out.append(static_cast<char>(0xC0 | (point >> 6)));
        out.append(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        out.append(static_cast<char>(0xE0 | (point >> 12)));
        out.append(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
        out.append(static_cast<char>(0xF0 | (point >> 18)));
        out.append(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
        out.append(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (point & 0x3F)));
    }
}

// A link counts as existing even when its target is gone, because symlink_status does not follow
// it. An error other than a missing path, such as a denied folder, yields a type other than
// not_found and so counts as existing too.
bool Exists(const QByteArray& path) {
    std::error_code ignored;
    return std::filesystem::symlink_status(path.toStdString(), ignored).type() !=
           std::filesystem::file_type::not_found;
}

} // namespace

QString DecodeFileName(const QByteArray& bytes) {
    QString name;
    name.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        char32_t point = 0;
        const int length = ValidSequence(bytes, at, point);
        if (length == 0) {
            // Byte E9 becomes 0xDC80 - 0x80 + 0xE9 = 0xDCE9. Just this one byte is consumed, so a
            // valid sequence that starts at the next byte is still found.
            name.append(QChar(static_cast<char16_t>(kFirstEscape - 0x80 +
                                                    static_cast<unsigned char>(bytes[at]))));
            ++at;
        } else {
            name.append(QString::fromUcs4(&point, 1));
            at += length;
        }
    }
    return name;
}

QByteArray EncodeFileName(const QString& name) {
    QByteArray bytes;
    bytes.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i].unicode();
        // Pairs are tested before escapes, since a low half can lie in the escape range: U+1F480
        // is D83D DC80, and its DC80 must not turn into byte 80.
        if (QChar::isHighSurrogate(unit) && i + 1 < name.size() &&
            QChar::isLowSurrogate(name[i + 1].unicode())) {
            AppendUtf8(bytes, QChar::surrogateToUcs4(unit, name[i + 1].unicode()));
            ++i;
        } else if (unit >= kFirstEscape && unit <= kLastEscape) {
            bytes.append(static_cast<char>(unit - kFirstEscape + 0x80));
        } else if (QChar::isSurrogate(unit)) {
            AppendUtf8(bytes, 0xFFFD);
        } else {
            AppendUtf8(bytes, unit);
        }
    }
    return bytes;
}

QString DisplayFileName(const QString& name) {
    QString shown = name;
    for (QChar& c : shown) {
        if (c.unicode() >= kFirstEscape && c.unicode() <= kLastEscape) {
            c = QChar(QChar::ReplacementCharacter);
        }
    }
    return shown;
}

QString ResolveLossyFileName(const QString& path) {
    if (Exists(EncodeFileName(path)) || !path.startsWith(QLatin1Char('/'))) {
        return path;
    }
    QByteArray resolved;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QByteArray folder = resolved.isEmpty() ? QByteArray("/") : resolved;
        QByteArray chosen = resolved + '/' + EncodeFileName(part);
        if (!Exists(chosen)) {
            int matches = 0;
            std::error_code error;
            for (const auto& entry :
                 std::filesystem::directory_iterator(folder.toStdString(), error)) {
                const QByteArray name = QByteArray::fromStdString(entry.path().filename());
                if (QFile::decodeName(name) == part) {
                    chosen = resolved + '/' + name;
                    ++matches;
                }
            }
            // Entries "caf" + E8 and "caf" + E9 both decode to "caf" + U+FFFD; with two matches
            // the choice would be a guess. A folder that cannot be opened gives no match and ends
            // here too.
            if (matches != 1) {
                return path;
            }
        }
        resolved = chosen;
    }
    return DecodeFileName(resolved);
}
