// libFuzzer target for the LRMX reader and writer. Only cadre::Error may leave readLrmx; a file
// it accepts must write back (editing the file itself) and read back to an equal record. Line
// ends may differ: a file written with CR LF throughout is written back the same way, which
// also turns a line feed from a "&#10;" reference into CR LF.
#include "model/lrmxreader.h"
#include "model/lrmxwriter.h"

#include "base/error.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void require(bool holds, const char *invariant)
{
    if (!holds) {
        std::fprintf(stderr, "broken invariant: %s\n", invariant);
        std::abort();
    }
}

QString lfOnly(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

bool sameValues(const QMap<QString, QString> &a, const QMap<QString, QString> &b)
{
    if (a.keys() != b.keys())
        return false;
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        if (lfOnly(it.value()) != lfOnly(b.value(it.key())))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    cadre::CadreRecord record;
    try {
        record = cadre::readLrmx(bytes);
    } catch (const cadre::Error &) {
        return 0;
    }
    QByteArray written;
    cadre::CadreRecord again;
    try {
        written = cadre::writeLrmx(record);
        again = cadre::readLrmx(written);
    } catch (const cadre::Error &error) {
        std::fprintf(stderr, "%s\n", error.what());
        require(false, "what was read writes and reads back");
    }
    require(again.extended == record.extended, "same version");
    require(sameValues(again.fields, record.fields), "same fields");
    require(again.family.size() == record.family.size(), "same family size");
    for (int i = 0; i < record.family.size(); ++i)
        require(sameValues(again.family.at(i), record.family.at(i)), "same family member");
    return 0;
}
