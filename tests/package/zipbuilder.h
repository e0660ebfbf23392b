/*
 * Zip::bytes walks its entries in order. Each Entry::write appends its local header and data to a
 * shared body and returns its directory entry, and the directory entries are then concatenated and
 * followed by the end record. Every offset, size, count and CRC defaults to what was actually
 * written at that point, so a test changes only the values it overrides through the chained
 * setters, each of which returns the object it was called on. All multi-byte fields are appended
 * little-endian through append16 and append32, and CRCs and deflate streams come from zlib.
 */
#pragma once

// Builds ZIP archives byte by byte for tests, honest by default and corrupted on request: every
// field a reader looks at can be overridden, so a test row shows exactly the fault it is about.
// Layouts follow the ZIP application note (APPNOTE.TXT 4.3.7, 4.3.12, 4.3.16).

#include <QByteArray>
#include <QVector>
#include <QtEndian>

#include <initializer_list>
#include <optional>
#include <zlib.h>

namespace ziptest {

// qToLittleEndian fixes the byte order whatever the host's, as every ZIP field requires.
inline void append16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

inline void append32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// Starting crc32 from 0 gives the standard CRC-32 of the bytes, the value ZIP headers carry.
inline quint32 crcOf(const QByteArray &bytes)
{
    return quint32(
        crc32(0, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size())));
}

// A raw deflate stream (no zlib header or trailer), as ZIP entries hold it.
inline QByteArray rawDeflate(const QByteArray &bytes, int level = Z_BEST_COMPRESSION)
{
    z_stream stream{};
    // Negative window bits select raw deflate without the zlib wrapper.
    deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound sizes the buffer so that the single Z_FINISH call can complete.
    QByteArray out(int(deflateBound(&stream, uLong(bytes.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    // The buffer is trimmed to the bytes deflate actually produced.
    out.resize(int(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// The fields a local header and a central directory entry share.
struct HeaderFields
{
    quint16 flags = 0;
    // The default method 8 is deflate; Entry's constructor overwrites it with the method it is
    // given.
    quint16 method = 8;
    quint32 crc = 0;
    quint32 compressedSize = 0;
    quint32 size = 0;
};

// extraLength lets the declared extra length differ from the extra bytes actually appended;
// without it, the length of extra is written.
inline QByteArray localHeader(const QByteArray &name, const HeaderFields &fields,
                              const QByteArray &extra = {}, std::optional<quint16> extraLength = {})
{
    QByteArray out;
    append32(out, 0x04034b50);
    append16(out, 20);
    append16(out, fields.flags);
    append16(out, fields.method);
    append16(out, 0);
    append16(out, 0x21);
    append32(out, fields.crc);
    append32(out, fields.compressedSize);
    append32(out, fields.size);
    append16(out, quint16(name.size()));
    append16(out, extraLength.value_or(quint16(extra.size())));
    return out + name + extra;
}

// Disk number, internal and external attributes are written as zero. expectedPackage passes a
// versionMadeBy of 20 instead of the default.
inline QByteArray centralHeader(const QByteArray &name, const HeaderFields &fields,
                                quint32 localOffset, const QByteArray &extra = {},
                                const QByteArray &comment = {}, quint16 versionMadeBy = 0x0314)
{
    QByteArray out;
    append32(out, 0x02014b50);
    append16(out, versionMadeBy);
    append16(out, 20);
    append16(out, fields.flags);
    append16(out, fields.method);
    append16(out, 0);
    append16(out, 0x21);
    append32(out, fields.crc);
    append32(out, fields.compressedSize);
    append32(out, fields.size);
    append16(out, quint16(name.size()));
    append16(out, quint16(extra.size()));
    append16(out, quint16(comment.size()));
    append16(out, 0);
    append16(out, 0);
    append32(out, 0);
    append32(out, localOffset);
    return out + name + extra + comment;
}

// The end of central directory record; the comment length defaults to the comment's.
struct EndFields
{
    quint16 disk = 0;
    quint16 directoryDisk = 0;
    quint16 entriesOnDisk = 0;
    quint16 entries = 0;
    quint32 directorySize = 0;
    quint32 directoryOffset = 0;
    std::optional<quint16> commentLength;
};

// commentLength, when set, is written in place of the comment's real length, so the comment bytes
// and the declared length can disagree.
inline QByteArray endRecord(const EndFields &fields, const QByteArray &comment = {})
{
    QByteArray out;
    append32(out, 0x06054b50);
    append16(out, fields.disk);
    append16(out, fields.directoryDisk);
    append16(out, fields.entriesOnDisk);
    append16(out, fields.entries);
    append32(out, fields.directorySize);
    append32(out, fields.directoryOffset);
    append16(out, fields.commentLength.value_or(quint16(comment.size())));
    return out + comment;
}

// One entry: its directory values follow from the data unless overridden; the local header
// repeats them unless overridden separately.
class Entry
{
public:
    // The remaining fields start as overrides that are unset or empty, so the data and the method
    // alone determine the entry.
    Entry(QByteArray name, QByteArray data, quint16 method)
        : m_name(std::move(name)), m_data(std::move(data))
    {
        m_fields.method = method;
    }

    // Each setter records an override and returns the entry, so calls chain, as in deflated("a",
    // "hi").crc(0).size(5).
    Entry &compressed(const QByteArray &bytes) { return set(m_compressed, bytes); }
    Entry &crc(quint32 value) { return set(m_crc, value); }
    Entry &compressedSize(quint32 value) { return set(m_compressedSize, value); }
    Entry &size(quint32 value) { return set(m_size, value); }
    Entry &flags(quint16 value) { return set(m_fields.flags, value); }
    Entry &offset(quint32 value) { return set(m_offset, value); }
    Entry &centralExtra(const QByteArray &bytes) { return set(m_centralExtra, bytes); }
    Entry &centralComment(const QByteArray &bytes) { return set(m_centralComment, bytes); }
    Entry &withoutLocalHeader() { return set(m_writeLocal, false); }
    // Bytes after the data, such as a data descriptor or junk.
    Entry &after(const QByteArray &bytes) { return set(m_after, bytes); }

    Entry &localName(const QByteArray &bytes) { return set(m_localName, bytes); }
    Entry &localFields(const HeaderFields &fields) { return set(m_localFields, fields); }
    Entry &localExtra(const QByteArray &bytes) { return set(m_localExtra, bytes); }
    // A local extra length that does not match the extra bytes written.
    Entry &localExtraLength(quint16 value) { return set(m_localExtraLength, value); }

    // An explicit override wins. Otherwise method 8 deflates the data and every other method
    // writes it unchanged, so a method like 12 without an override stores plain bytes.
    QByteArray compressedBytes() const
    {
        if (m_compressed)
            return *m_compressed;
        return m_fields.method == 8 ? rawDeflate(m_data) : m_data;
    }

    // The CRC and the uncompressed size come from the original data, and the compressed size from
    // the bytes actually written; each can be overridden separately.
    HeaderFields centralFields(const QByteArray &compressed) const
    {
        HeaderFields fields = m_fields;
        fields.crc = m_crc.value_or(crcOf(m_data));
        fields.compressedSize = m_compressedSize.value_or(quint32(compressed.size()));
        fields.size = m_size.value_or(quint32(m_data.size()));
        return fields;
    }

    // Appends the local header and data to body, returns the directory entry.
    QByteArray write(QByteArray &body) const
    {
        // The compressed bytes are produced once and used both for the header's size and for the
        // body, so the two match unless overridden.
        const QByteArray compressed = compressedBytes();
        const HeaderFields fields = centralFields(compressed);
        // The default offset is the body length before this entry's local header, which is exactly
        // where that header starts. With withoutLocalHeader the entry still points at this
        // position, which then holds whatever is written next.
        const quint32 offset = m_offset.value_or(quint32(body.size()));
        if (m_writeLocal) {
            // A localFields override replaces every shared field of the local header, method and
            // CRC included. The directory entry keeps m_name and the computed fields.
            body += localHeader(m_localName.value_or(m_name), m_localFields.value_or(fields),
                                m_localExtra, m_localExtraLength);
            body += compressed + m_after;
        }
        return centralHeader(m_name, fields, offset, m_centralExtra, m_centralComment);
    }

private:
    template <typename T, typename V> Entry &set(T &field, const V &value)
    {
        field = value;
        return *this;
    }

    QByteArray m_name;
    QByteArray m_data;
    HeaderFields m_fields;
    std::optional<QByteArray> m_compressed;
    std::optional<quint32> m_crc;
    std::optional<quint32> m_compressedSize;
    std::optional<quint32> m_size;
    std::optional<quint32> m_offset;
    QByteArray m_centralExtra;
    QByteArray m_centralComment;
    bool m_writeLocal = true;
    QByteArray m_after;
    std::optional<QByteArray> m_localName;
    std::optional<HeaderFields> m_localFields;
    QByteArray m_localExtra;
    std::optional<quint16> m_localExtraLength;
};

inline Entry deflated(const QByteArray &name, const QByteArray &data)
{
    return Entry(name, data, 8);
}

inline Entry stored(const QByteArray &name, const QByteArray &data)
{
    return Entry(name, data, 0);
}

// A whole archive: prefix, entries, central directory, end record with comment, suffix.
class Zip
{
public:
    // The initializer list allows Zip{stored("a", "x"), deflated("b", "y")}.
    Zip(std::initializer_list<Entry> entries = {}) : m_entries(entries) {}
    explicit Zip(const QVector<Entry> &entries) : m_entries(entries) {}

    Zip &prefix(const QByteArray &bytes) { return set(m_prefix, bytes); }
    Zip &comment(const QByteArray &bytes) { return set(m_comment, bytes); }
    Zip &suffix(const QByteArray &bytes) { return set(m_suffix, bytes); }
    Zip &commentLength(quint16 value) { return set(m_commentLength, value); }
    Zip &entries(quint16 value) { return set(m_entryCount, value); }
    Zip &entriesOnDisk(quint16 value) { return set(m_entriesOnDisk, value); }
    Zip &disk(quint16 value) { return set(m_disk, value); }
    Zip &directoryDisk(quint16 value) { return set(m_directoryDisk, value); }
    Zip &directorySize(quint32 value) { return set(m_directorySize, value); }
    Zip &directoryOffset(quint32 value) { return set(m_directoryOffset, value); }

    // Starting the body with the prefix makes every default offset, including the directory
    // offset, count from the start of the file, past the prefix.
    QByteArray bytes() const
    {
        QByteArray body = m_prefix;
        QByteArray directory;
        for (const Entry &entry : m_entries)
            directory += entry.write(body);
        EndFields end;
        end.entries = m_entryCount.value_or(quint16(m_entries.size()));
        // entriesOnDisk follows the entries override when only that is set, so overriding entries
        // changes both counts.
        end.entriesOnDisk = m_entriesOnDisk.value_or(end.entries);
        end.disk = m_disk;
        end.directoryDisk = m_directoryDisk;
        end.directorySize = m_directorySize.value_or(quint32(directory.size()));
        end.directoryOffset = m_directoryOffset.value_or(quint32(body.size()));
        end.commentLength = m_commentLength;
        // The suffix comes after the end record, so the record is no longer at the very end of the
        // file.
        return body + directory + endRecord(end, m_comment) + m_suffix;
    }

    // The conversion lets a Zip be passed wherever a QByteArray is expected.
    operator QByteArray() const { return bytes(); }

private:
    template <typename T, typename V> Zip &set(T &field, const V &value)
    {
        field = value;
        return *this;
    }

    QVector<Entry> m_entries;
    QByteArray m_prefix;
    QByteArray m_comment;
    QByteArray m_suffix;
    std::optional<quint16> m_commentLength;
    std::optional<quint16> m_entryCount;
    std::optional<quint16> m_entriesOnDisk;
    // The disk numbers are plain values defaulting to 0, not overrides, since nothing is derived
    // for them.
    quint16 m_disk = 0;
    quint16 m_directoryDisk = 0;
    std::optional<quint32> m_directorySize;
    std::optional<quint32> m_directoryOffset;
};

} // namespace ziptest
