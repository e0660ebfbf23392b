#include "convert/converterresolver.h"
#include "convert/docconverter.h"

#include "base/error.h"
#include "standins.h"

#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using cadre::DocConverter;

// Returns the message of a cadre::Error thrown by call, or an empty QString when call returns
// normally. Any other exception type passes through and fails the test. An expected error of
// QString() therefore asserts success.
QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const cadre::Error &error) {
        return error.message();
    }
    return {};
}

// A file that cannot be opened yields the literal "<missing>", which the data columns use to say
// no target was made. An existing empty file yields empty bytes instead.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Parent folders are made first, so callers can name files in folders that do not exist yet. The
// result is true only when the whole byte array was written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A shell word for text: single-quoted, with single quotes inside escaped.
QByteArray quoted(const QString &text)
{
    // For example, it's becomes 'it'\''s': the quote is closed, an escaped quote is added, and the
    // quote is reopened.
    return "'" + text.toUtf8().replace("'", "'\\''") + "'";
}

// A stand-in soffice: records its arguments and, as LibreOffice does, writes the source's base
// name + ".docx" into the --outdir folder, replacing what is there. body runs after that.
QByteArray sofficeScript(const QString &argsFile, const QByteArray &marker,
                         const QByteArray &body = {})
{
    // The first line writes one argument per line into argsFile, which lines() reads back. The
    // loop keeps the value that follows --outdir, and after the loop $a still holds the last
    // argument, the source. base drops the folder and only the last extension, so in/a.b.doc gives
    // a.b. marker goes into a printf format, so it must not hold % or a single quote. body runs
    // after the file is written, so "exit 81" fails with output present and an rm removes it.
    return "printf '%s\\n' \"$@\" > " + quoted(argsFile) +
           "\nprev=; for a; do [ \"$prev\" = --outdir ] && outdir=$a; prev=$a; done\n"
           "base=$(basename \"$a\"); base=${base%.*}\n"
           "printf '" +
           marker + "' > \"$outdir/$base.docx\"\n" + body;
}

// A stand-in helper program: makes its own session as the real one does, answers --probe with
// probe and exit code probeExit, and runs convert for --convert after recording its arguments.
QByteArray helperScript(const QString &argsFile, const QByteArray &probe, int probeExit,
                        const QByteArray &convert)
{
    // The --convert branch records every argument, "--convert" included, before it runs convert.
    // Its arguments are --convert, backend, source and target, so $4 is the target.
    return standin::ownSession() + "case \"$1\" in\n--probe) printf '%s' " +
           quoted(QString::fromUtf8(probe)) + "; exit " + QByteArray::number(probeExit) +
           ";;\n--convert) printf '%s\\n' \"$@\" > " + quoted(argsFile) + "\n" + convert +
           "\n;;\nesac\n";
}

// A stand-in helper whose probe runs probeBody; it converts nothing.
QByteArray probeScript(const QByteArray &probeBody)
{
    // Any other first argument, --convert included, exits with 3. A conversion routed through this
    // helper therefore fails.
    return standin::ownSession() + "case \"$1\" in\n--probe) " + probeBody +
           ";;\n*) exit 3;;\nesac\n";
}

// A probe answer that is available with a non-empty backend. That backend must come back as the
// second --convert argument in helperConversion and resolvedConverterFallsBack.
const QByteArray wpsUsable =
    R"({"available":true,"backend":"/opt/kingsoft/wps-office/office6/librpcwpsapi.so","installed":true,"name":"WPS Linux"})";
// Writes "by helper" to $4, the target, and then prints a success answer.
const QByteArray helperWritesTarget = "printf 'by helper' > \"$4\"; printf '{\"success\":true}'";

// In-process converters for the fallback rules.
struct Calls
{
    // The name of each converter that was called, in call order. Both fakes share it through a
    // shared_ptr, so the test sees one list.
    QStringList names;
};

// Behaviours: "ok" writes the target and returns. "partial" writes it and then throws, leaving a
// half-written file. "folder" makes the target a folder and throws. "cancelled" sets *cancel and
// throws the cancellation message. Anything else throws "<name> broke". cancel is dereferenced
// only for "cancelled".
DocConverter fakeConverter(const QString &name, const QString &behaviour,
                           std::shared_ptr<Calls> calls, std::atomic<bool> *cancel = nullptr)
{
    // The lambda captures by value, so the shared_ptr copy keeps the log alive. The source and the
    // cancel argument are ignored.
    return {name, [=](const QString &, const QString &target, const std::atomic<bool> &) {
                calls->names << name;
                // "partial" writes just as "ok" does, then falls through to the throw below.
                if (behaviour == "ok" || behaviour == "partial") {
                    // Like both real converters: a target that is there is never replaced.
                    if (QFileInfo::exists(target))
                        throw cadre::Error(QStringLiteral("输出文件已存在，已阻止覆盖"));
                    writeFile(target, "by " + name.toUtf8());
                }
                // writeFile makes target as a folder because it creates the parent of
                // target/inside.
                if (behaviour == "folder")
                    writeFile(target + "/inside", "x");
                if (behaviour == "cancelled") {
                    *cancel = true;
                    throw cadre::Error(QStringLiteral("已取消 DOC 转换"));
                }
                // Only "ok" returns. "partial", "folder" and every other behaviour throw here.
                if (behaviour != "ok")
                    throw cadre::Error(name + " broke");
            },
            {}};
}

} // namespace

class TstDocConverter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fallbackRules_data();
    void fallbackRules();
    void fallbackLeavesOutMissingConversions();

    void libreOfficeCommandLine();
    void libreOfficeResults_data();
    void libreOfficeResults();
    void helperConversion_data();
    void helperConversion();

    void findsSoffice_data();
    void findsSoffice();
    void resolvesConverter_data();
    void resolvesConverter();
    void officePathChoosesLibreOffice_data();
    void officePathChoosesLibreOffice();
    void resolvedConverterFallsBack_data();
    void resolvedConverterFallsBack();
    void cancelStopsHelperWithoutFallback();
    void brokenProbeLeavesLibreOffice_data();
    void brokenProbeLeavesLibreOffice();
    void cancelledProbeIsNoFailure();

private:
    // Every relative name resolves inside the current test's temporary folder.
    QString path(const QString &relative) const { return m_dir->filePath(relative); }
    // Makes the parent folder and returns what standin::writeScript returns. findsSoffice treats
    // an empty result as failure.
    QString script(const QString &relative, const QByteArray &body)
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        return standin::writeScript(path(relative), body);
    }
    // chop(1) drops the newline printf writes after the last argument, so split gives no empty
    // last element. A missing file gives "<missing>", chopped to the single line "<missing".
    QStringList lines(const QString &relative) const
    {
        QString text = QString::fromUtf8(contentOf(path(relative)));
        text.chop(1);
        return text.split('\n');
    }
    // An empty search path and an empty root: no office program is found unless a test puts one
    // there.
    cadre::ConverterLocations emptyMachine()
    {
        QDir().mkpath(path("bin"));
        QDir().mkpath(path("root"));
        qputenv("PATH", QFile::encodeName(path("bin")));
        return {path("helper/corvela-doc-converter"), path("root")};
    }
    // Reads the pids that the cancel test's helper appends to the "pids" file.
    QList<pid_t> helperPids() const { return standin::pidsIn(path("pids")); }

    // Replaced in init for every test function and row, so each run starts with an empty folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    // m_path, m_workingFolder and m_programFolders are captured once in initTestCase and put back
    // by cleanup.
    QByteArray m_path;
    QString m_workingFolder;
    QMap<QByteArray, QByteArray> m_programFolders;
};

namespace {
// The Windows program-folder variables that findsSoffice sets. init unsets them, so the host's
// values cannot change which soffice is found.
const char *const programFolderVariables[] = {"ProgramW6432", "ProgramFiles", "ProgramFiles(x86)"};
}

// Only variables that are set are saved, so cleanup can tell a variable that was unset from one
// that was empty.
void TstDocConverter::initTestCase()
{
    m_path = qgetenv("PATH");
    m_workingFolder = QDir::currentPath();
    for (const char *variable : programFolderVariables) {
        if (qEnvironmentVariableIsSet(variable))
            m_programFolders.insert(variable, qgetenv(variable));
    }
}

// Resetting the unique_ptr destroys the previous QTemporaryDir, which removes its folder by
// default.
void TstDocConverter::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    for (const char *variable : programFolderVariables)
        qunsetenv(variable);
}

// Leftovers are killed first, while the pids file in m_dir still exists. The working folder is
// reset because libreOfficeCommandLine changes into the temporary folder.
void TstDocConverter::cleanup()
{
    standin::killLeftovers(helperPids());
    QDir::setCurrent(m_workingFolder);
    qputenv("PATH", m_path);
    for (const char *variable : programFolderVariables) {
        if (m_programFolders.contains(variable))
            qputenv(variable, m_programFolders.value(variable));
        else
            qunsetenv(variable);
    }
}

// primary and fallback name fakeConverter behaviours. targetExists puts "user's own" at the target
// beforehand. calls is the expected call order, and an empty error means success. An empty target
// column skips the content check.
void TstDocConverter::fallbackRules_data()
{
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QByteArray>("target");

    // The primary is always named "WPS Linux", and its name comes first in the combined name.
    const QStringList both{"WPS Linux", "LibreOffice"};
    const QStringList primaryOnly{"WPS Linux"};
    QTest::newRow("primary converts")
        << "ok"
        << "ok" << false << primaryOnly << QString() << QByteArray("by WPS Linux");
    QTest::newRow("fallback converts after a failure")
        << "fail"
        << "ok" << false << both << QString() << QByteArray("by LibreOffice");
    // Each failure reads "<name> 转换失败：<reason>", with the primary's first and the two joined by a
    // full-width semicolon.
    QTest::newRow("both fail: both reasons")
        << "fail"
        << "fail" << false << both
        << "WPS Linux 转换失败：WPS Linux broke；LibreOffice 转换失败：LibreOffice broke"
        << QByteArray("<missing>");
    // The fake's "ok" refuses an existing target. LibreOffice's success therefore proves the
    // primary's leftover was removed before the fallback ran.
    QTest::newRow("half-written target removed before the fallback")
        << "partial"
        << "ok" << false << both << QString() << QByteArray("by LibreOffice");
    // The fallback is never called, and the cancellation message carries no converter name.
    QTest::newRow("cancel in the primary: no fallback")
        << "cancelled"
        << "ok" << false << primaryOnly << "已取消 DOC 转换" << QByteArray("<missing>");
    // The primary's failure is dropped. Only the bare cancellation message remains.
    QTest::newRow("cancel in the fallback: its own message")
        << "fail"
        << "cancelled" << false << both << "已取消 DOC 转换" << QByteArray("<missing>");
    // The leftover is a folder that cannot be removed, so the cleanup error stops everything
    // before the fallback runs. The target column is empty because there is no file content to
    // compare.
    QTest::newRow("target that cannot be removed")
        << "folder"
        << "ok" << false << primaryOnly << "无法清理失败的临时 DOCX" << QByteArray();
    // A file that was there before is not the primary's leftover and must survive.
    QTest::newRow("existing target kept")
        << "fail"
        << "ok" << true << both
        << "WPS Linux 转换失败：WPS Linux broke；LibreOffice 转换失败：输出文件已存在，已阻止覆盖"
        << QByteArray("user's own");
}

// Both fakes share one cancel flag and one log. The combined name is "primary / fallback".
void TstDocConverter::fallbackRules()
{
    QFETCH(QString, primary);
    QFETCH(QString, fallback);
    QFETCH(bool, targetExists);
    QFETCH(QStringList, calls);
    QFETCH(QString, error);
    QFETCH(QByteArray, target);

    std::atomic<bool> cancel{false};
    auto log = std::make_shared<Calls>();
    const DocConverter combined =
        cadre::withDocFallback(fakeConverter("WPS Linux", primary, log, &cancel),
                               fakeConverter("LibreOffice", fallback, log, &cancel));
    QCOMPARE(combined.name, QStringLiteral("WPS Linux / LibreOffice"));
    // The work folder exists only once writeFile or a fake creates it. The source is never created
    // because the fakes ignore it.
    const QString targetPath = path("work/source.docx");
    if (targetExists)
        QVERIFY(writeFile(targetPath, "user's own"));
    QCOMPARE(errorOf([&] { combined.convert(path("work/source.doc"), targetPath, cancel); }),
             error);
    QCOMPARE(log->names, calls);
    if (!target.isEmpty())
        QCOMPARE(contentOf(targetPath), target);
}

// A DocConverter with an empty convert function is left out. The pair takes the other converter's
// name, here never "无", and converting calls only that converter.
void TstDocConverter::fallbackLeavesOutMissingConversions()
{
    auto log = std::make_shared<Calls>();
    const DocConverter wps = fakeConverter("WPS Linux", "ok", log);
    const DocConverter libreOffice = fakeConverter("LibreOffice", "ok", log);
    const DocConverter none{QStringLiteral("无"), {}, {}};

    QCOMPARE(cadre::withDocFallback(wps, none).name, QStringLiteral("WPS Linux"));
    const DocConverter onlyFallback = cadre::withDocFallback(none, libreOffice);
    QCOMPARE(onlyFallback.name, QStringLiteral("LibreOffice"));
    const std::atomic<bool> cancel{false};
    QCOMPARE(errorOf([&] { onlyFallback.convert(path("a.doc"), path("a.docx"), cancel); }),
             QString());
    QCOMPARE(log->names, QStringList{"LibreOffice"});
}

// After the change into the temporary folder, the source "-env:x.doc" is given as a relative path.
// Row 315 shows the converter passes it on as an absolute path, so soffice cannot read it as an
// option.
void TstDocConverter::libreOfficeCommandLine()
{
    const QString soffice = script("bin/soffice", sofficeScript(path("soffice-args"), "docx"));
    // The target folder's name needs escaping in a URL; the source's looks like an option.
    const QString targetFolder = path("输出 folder");
    QVERIFY(writeFile(path("-env:x.doc"), "doc"));
    QVERIFY(QDir::setCurrent(m_dir->path()));
    const DocConverter converter = cadre::libreOfficeConverter(soffice, 5000);
    QCOMPARE(converter.name, QStringLiteral("LibreOffice"));
    const std::atomic<bool> cancel{false};
    QCOMPARE(errorOf([&] { converter.convert("-env:x.doc", targetFolder + "/out.docx", cancel); }),
             QString());

    const QStringList args = lines("soffice-args");
    // Ten arguments: the profile option, seven fixed options, the output folder at index 8, and
    // the source at index 9.
    QCOMPARE(args.size(), 10);
    const QString outDir = args.at(8);
    // The output goes to a hidden ".corvela-lo-" folder inside the target's folder, not straight
    // into that folder.
    QCOMPARE(QFileInfo(outDir).absolutePath(), targetFolder);
    QVERIFY2(QFileInfo(outDir).fileName().startsWith(".corvela-lo-"), qPrintable(outDir));
    // The profile lives inside that private folder. Its URL is fully encoded because of the space
    // and the non-ASCII name in the folder.
    QCOMPARE(args.at(0), "-env:UserInstallation=" +
                             QUrl::fromLocalFile(outDir + "/profile").toString(QUrl::FullyEncoded));
    QCOMPARE(args.mid(1, 8),
             (QStringList{"--headless", "--nologo", "--nodefault", "--norestore", "--convert-to",
                          "docx:Office Open XML Text", "--outdir", outDir}));
    QCOMPARE(args.at(9), path("-env:x.doc"));
    // The private folder with profile and output is gone; only the target is left.
    QCOMPARE(QDir(targetFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"out.docx"});
    QCOMPARE(contentOf(targetFolder + "/out.docx"), QByteArray("docx"));
}

void TstDocConverter::libreOfficeResults_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("existing"); // a file in the target folder before the conversion
    QTest::addColumn<QString>("error");
    QTest::addColumn<QByteArray>("target");

    // The target is always out/result.docx, unlike the source's base name, so the converter must
    // move soffice's output to the target's name.
    QTest::newRow("converts") << "in/source.doc" << QByteArray() << QString() << QString()
                              << QByteArray("converted");
    // soffice writes a.b.docx, so only the last extension may be stripped when the converter looks
    // for the output.
    QTest::newRow("dotted name") << "in/a.b.doc" << QByteArray() << QString() << QString()
                                 << QByteArray("converted");
    // soffice exits 0 but removes its output, so success without a file is still an error.
    QTest::newRow("no output") << "in/source.doc" << QByteArray("rm \"$outdir/$base.docx\"")
                               << QString() << "DOC 转换失败，未生成 DOCX 文件"
                               << QByteArray("<missing>");
    // The output was written before exit 81, yet the non-zero exit fails the conversion and no
    // target is left.
    QTest::newRow("failure exit") << "in/source.doc" << QByteArray("exit 81") << QString()
                                  << "DOC 转换失败，请确认文档未加密且可正常打开"
                                  << QByteArray("<missing>");
    // The existing file is the target itself: the conversion is refused and "before" is kept.
    QTest::newRow("target exists") << "in/source.doc" << QByteArray() << "out/result.docx"
                                   << "输出文件已存在，已阻止覆盖" << QByteArray("before");
    // soffice replaces a file of the source's name in its output folder; the user's file of
    // that name beside the target must survive.
    QTest::newRow("file of the source's name beside the target")
        << "in/report.doc" << QByteArray() << "out/report.docx" << QString()
        << QByteArray("converted");
}

// Whether a case succeeds or fails, no ".corvela-*" entry may be left in the out folder.
void TstDocConverter::libreOfficeResults()
{
    QFETCH(QString, source);
    QFETCH(QByteArray, body);
    QFETCH(QString, existing);
    QFETCH(QString, error);
    QFETCH(QByteArray, target);

    const QString soffice =
        script("bin/soffice", sofficeScript(path("soffice-args"), "converted", body));
    QVERIFY(writeFile(path(source), "doc"));
    const QString targetPath = path("out/result.docx");
    if (!existing.isEmpty())
        QVERIFY(writeFile(path(existing), "before"));
    const std::atomic<bool> cancel{false};
    QCOMPARE(
        errorOf([&] {
            cadre::libreOfficeConverter(soffice, 5000).convert(path(source), targetPath, cancel);
        }),
        error);
    QCOMPARE(contentOf(targetPath), target);
    if (!existing.isEmpty())
        QCOMPARE(contentOf(path(existing)), QByteArray("before"));
    QCOMPARE(QDir(path("out")).entryList({".corvela-*"}, QDir::AllEntries | QDir::Hidden),
             QStringList());
}

void TstDocConverter::helperConversion_data()
{
    QTest::addColumn<QByteArray>("convert");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QByteArray>("target");

    QTest::newRow("converts") << helperWritesTarget << QString() << QByteArray("by helper");
    // A success answer without a written file is still a failure.
    QTest::newRow("success without a document")
        << QByteArray("printf '{\"success\":true}'") << "办公软件未生成 DOCX 文件"
        << QByteArray("<missing>");
    // The helper's "error" text becomes the thrown message unchanged.
    QTest::newRow("refused with its message")
        << QByteArray("printf '{\"error\":\"WPS 存在打开的文档，未进行自动转换\"}'; exit 1")
        << "WPS 存在打开的文档，未进行自动转换" << QByteArray("<missing>");
}

// The backend and name are given directly to helperConverter. The recorded arguments show
// --convert is called with that backend, the source and the target, all as full paths.
void TstDocConverter::helperConversion()
{
    QFETCH(QByteArray, convert);
    QFETCH(QString, error);
    QFETCH(QByteArray, target);

    const QString helper = script("helper/corvela-doc-converter",
                                  helperScript(path("helper-args"), wpsUsable, 0, convert));
    const QString backend = "/opt/kingsoft/wps-office/office6/librpcwpsapi.so";
    const DocConverter converter = cadre::helperConverter(helper, backend, "WPS Linux", 5000);
    QCOMPARE(converter.name, QStringLiteral("WPS Linux"));
    const QString source = path("work/source.doc");
    const QString targetPath = path("work/source.docx");
    QVERIFY(writeFile(source, "doc"));
    const std::atomic<bool> cancel{false};
    QCOMPARE(errorOf([&] { converter.convert(source, targetPath, cancel); }), error);
    QCOMPARE(lines("helper-args"), (QStringList{"--convert", backend, source, targetPath}));
    QCOMPARE(contentOf(targetPath), target);
}

// executables become scripts and plainFiles become plain written files. Names under bin/ go into
// the PATH folder, and all others go under root. The rows give a priority order: PATH, the macOS
// bundle, the Debian launcher, then ProgramW6432, ProgramFiles and ProgramFiles(x86), then /opt
// versions newest first.
void TstDocConverter::findsSoffice_data()
{
    QTest::addColumn<QStringList>("executables");
    QTest::addColumn<QStringList>("plainFiles");
    QTest::addColumn<QString>("expected");

    const QString mac = "Applications/LibreOffice.app/Contents/MacOS/soffice";
    const QString debian = "usr/bin/libreoffice";
    const QString w6432 = "pf6432/LibreOffice/program/soffice.exe";
    const QString files = "pf/LibreOffice/program/soffice.exe";
    const QString x86 = "pf86/LibreOffice/program/soffice.exe";
    const QString opt76 = "opt/libreoffice7.6/program/soffice";
    const QString opt242 = "opt/libreoffice24.2/program/soffice";

    QTest::newRow("nothing") << QStringList() << QStringList() << QString();
    QTest::newRow("search path first")
        << QStringList{"bin/soffice", mac, debian} << QStringList() << "bin/soffice";
    QTest::newRow("macOS bundle") << QStringList{mac, debian} << QStringList() << mac;
    QTest::newRow("Debian launcher")
        << QStringList{debian, w6432, opt242} << QStringList() << debian;
    QTest::newRow("ProgramW6432 first") << QStringList{w6432, files, x86} << QStringList() << w6432;
    QTest::newRow("ProgramFiles next") << QStringList{files, x86} << QStringList() << files;
    QTest::newRow("ProgramFiles(x86) before /opt")
        << QStringList{x86, opt242} << QStringList() << x86;
    // The only executable is the lowest-priority one, so files that are not executable at
    // higher-priority places are passed over.
    QTest::newRow("not executable is passed over")
        << QStringList{opt76} << QStringList{"bin/soffice", mac, debian, w6432} << opt76;
    QTest::newRow("newest /opt version") << QStringList{opt76, opt242} << QStringList() << opt242;
    // 7.10 wins over 7.9, so versions compare number by number. As text, "7.1" would sort before
    // "7.9".
    QTest::newRow("versions compare by number")
        << QStringList{"opt/libreoffice7.9/program/soffice", "opt/libreoffice7.10/program/soffice"}
        << QStringList() << "opt/libreoffice7.10/program/soffice";
    // The newest /opt folder has no executable soffice, so the older one that has it is chosen.
    QTest::newRow("newest without soffice") << QStringList{opt76} << QStringList{opt242} << opt76;
    // A libreoffice folder without a version comes after any versioned one.
    QTest::newRow("folder without version last")
        << QStringList{"opt/libreoffice/program/soffice", opt76} << QStringList() << opt76;
}

// The program-folder variables point inside root, so the Windows rows are found through the
// variables, while the other rows are joined under searchRoot.
void TstDocConverter::findsSoffice()
{
    QFETCH(QStringList, executables);
    QFETCH(QStringList, plainFiles);
    QFETCH(QString, expected);

    const cadre::ConverterLocations where = emptyMachine();
    qputenv("ProgramW6432", QFile::encodeName(path("root/pf6432")));
    qputenv("ProgramFiles", QFile::encodeName(path("root/pf")));
    qputenv("ProgramFiles(x86)", QFile::encodeName(path("root/pf86")));
    for (const QString &file : executables) {
        const QString at = file.startsWith("bin/") ? file : "root/" + file;
        QVERIFY(!script(at, "exit 0").isEmpty());
    }
    for (const QString &file : plainFiles)
        QVERIFY(writeFile(file.startsWith("bin/") ? path(file) : path("root/" + file), "x"));

    const QString found = cadre::findSoffice(where.searchRoot);
    if (expected.isEmpty())
        QCOMPARE(found, QString());
    else if (expected.startsWith("bin/"))
        QCOMPARE(found, path(expected));
    else
        QCOMPARE(found, path("root/" + expected));
}

// resolveDocConverter is called with the count 3, which appears as 3 in the expected messages.
void TstDocConverter::resolvesConverter_data()
{
    QTest::addColumn<QByteArray>("probe"); // the helper's answer; empty: no helper installed
    QTest::addColumn<int>("probeExit");
    QTest::addColumn<bool>("libreOffice");
    QTest::addColumn<bool>("wpsOnPath");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");

    // notFound is expected when nothing reports an installation. unusable is expected when
    // something was detected but gave no usable interface, with %1 filled in as the reason.
    const QString notFound =
        "选择目录中存在3份doc格式的文档，需要先转换为docx格式，本操作依赖本机安装的"
        "wps或者office软件，但是在本机未找到！请先安装wps软件，或手动转换为docx"
        "格式！";
    const QString unusable =
        "选择目录中存在3份doc格式的文档，需要先转换为docx格式。已检测到办公软件或转"
        "换组件，但自动转换接口不可用：%1。请安装支持本机自动转换的WPS／Office，或"
        "手动转换为docx格式！";
    // noInterface is the reason for a wps launcher on PATH without a helper, and for an empty
    // backend.
    const QString noInterface = unusable.arg("当前版本不支持所需接口");
    const QByteArray noWps = R"({"available":false,"error":"","installed":false})";
    const QByteArray noRpc =
        R"({"available":false,"error":"当前 WPS Linux 安装未提供兼容的 RPC 自动化组件","installed":true})";
    const QByteArray noBackend =
        R"({"available":true,"backend":"","installed":true,"name":"WPS Linux"})";

    QTest::newRow("helper first, LibreOffice as fallback")
        << wpsUsable << 0 << true << false << "WPS Linux / LibreOffice" << QString();
    QTest::newRow("helper alone") << wpsUsable << 0 << false << false << "WPS Linux" << QString();
    QTest::newRow("LibreOffice without helper")
        << QByteArray() << 0 << true << false << "LibreOffice" << QString();
    QTest::newRow("helper finds no WPS, LibreOffice")
        << noWps << 0 << true << false << "LibreOffice" << QString();
    // "available" set to true with an empty backend is treated as not available.
    QTest::newRow("empty backend is not available, LibreOffice")
        << noBackend << 0 << true << false << "LibreOffice" << QString();
    QTest::newRow("empty backend, nothing else")
        << noBackend << 0 << false << false << QString() << noInterface;
    QTest::newRow("nothing at all") << QByteArray() << 0 << false << false << QString() << notFound;
    QTest::newRow("helper finds no WPS, nothing else")
        << noWps << 0 << false << false << QString() << notFound;
    QTest::newRow("WPS launcher seen, no helper")
        << QByteArray() << 0 << false << true << QString() << noInterface;
    QTest::newRow("WPS without automation")
        << noRpc << 0 << false << false << QString()
        << unusable.arg("当前 WPS Linux 安装未提供兼容的 RPC 自动化组件");
    // A non-empty probe error gives the unusable message even though installed is false.
    QTest::newRow("error without installation")
        << QByteArray(R"({"available":false,"error":"WPS 未返回文档接口","installed":false})") << 0
        << false << false << QString() << unusable.arg("WPS 未返回文档接口");
    // A probe that fails leaves LibreOffice, named with the probe's message; without LibreOffice
    // the probe's message is the read's.
    const QByteArray withoutAvailable =
        R"({"installed":true,"backend":"/x.so","name":"WPS Linux"})";
    const QString invalid = "文档转换组件返回了无效的检测结果";
    const QByteArray failing = R"({"error":"无法创建独立的文档转换会话"})";
    // With LibreOffice present, the probe's failure reason goes into the LibreOffice name inside
    // full-width parentheses.
    QTest::newRow("answer without available, LibreOffice")
        << withoutAvailable << 0 << true << false
        << "LibreOffice（WPS 转换组件检测失败：" + invalid + "）" << QString();
    QTest::newRow("answer without available, nothing else")
        << withoutAvailable << 0 << false << false << QString() << invalid;
    QTest::newRow("answer that is no JSON, LibreOffice")
        << QByteArray("WPS Linux ready") << 0 << true << false
        << "LibreOffice（WPS 转换组件检测失败：" + invalid + "）" << QString();
    QTest::newRow("answer that is no JSON, nothing else")
        << QByteArray("WPS Linux ready") << 0 << false << false << QString() << invalid;
    // The probe exits 1 and its error text becomes the reason.
    QTest::newRow("probe fails, LibreOffice")
        << failing << 1 << true << false
        << "LibreOffice（WPS 转换组件检测失败：无法创建独立的文档转换会话）" << QString();
    QTest::newRow("probe fails, nothing else")
        << failing << 1 << false << false << QString() << "无法创建独立的文档转换会话";
}

// Without a probe row no helper file is written, which is how "no helper installed" is set up. On
// error the converter stays default-built, so an empty name goes with an empty convert.
void TstDocConverter::resolvesConverter()
{
    QFETCH(QByteArray, probe);
    QFETCH(int, probeExit);
    QFETCH(bool, libreOffice);
    QFETCH(bool, wpsOnPath);
    QFETCH(QString, name);
    QFETCH(QString, error);

    const cadre::ConverterLocations where = emptyMachine();
    if (!probe.isEmpty())
        script("helper/corvela-doc-converter",
               helperScript(path("helper-args"), probe, probeExit, helperWritesTarget));
    if (libreOffice)
        script("bin/soffice", sofficeScript(path("soffice-args"), "by LibreOffice"));
    if (wpsOnPath)
        script("bin/wps", "exit 0");

    cadre::BatchOptions options;
    const std::atomic<bool> cancel{false};
    DocConverter converter;
    QCOMPARE(errorOf([&] { converter = cadre::resolveDocConverter(options, 3, cancel, where); }),
             error);
    QCOMPARE(converter.name, name);
    QCOMPARE(bool(converter.convert), !name.isEmpty());
}

// Only a path to an executable file is used. A plain file, a missing path, a folder or no path
// falls back to the soffice on PATH.
void TstDocConverter::officePathChoosesLibreOffice_data()
{
    QTest::addColumn<QString>("officePath");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("executable office path") << "chosen/soffice" << QByteArray("chosen");
    QTest::newRow("office path not executable") << "plain/soffice" << QByteArray("on path");
    QTest::newRow("office path missing") << "missing/soffice" << QByteArray("on path");
    QTest::newRow("office path a folder") << "chosen" << QByteArray("on path");
    QTest::newRow("no office path") << QString() << QByteArray("on path");
}

// plain/soffice holds a working script but is written with writeFile, not script. The expected "on
// path" result shows it is not used.
void TstDocConverter::officePathChoosesLibreOffice()
{
    QFETCH(QString, officePath);
    QFETCH(QByteArray, expected);

    const cadre::ConverterLocations where = emptyMachine();
    script("bin/soffice", sofficeScript(path("soffice-args"), "on path"));
    script("chosen/soffice", sofficeScript(path("soffice-args"), "chosen"));
    QVERIFY(writeFile(path("plain/soffice"), sofficeScript(path("soffice-args"), "plain")));
    QVERIFY(writeFile(path("in/source.doc"), "doc"));

    cadre::BatchOptions options;
    // An empty officePath stays empty and is not turned into a path inside the temporary folder.
    options.officePath = officePath.isEmpty() ? QString() : path(officePath);
    const std::atomic<bool> cancel{false};
    const DocConverter converter = cadre::resolveDocConverter(options, 1, cancel, where);
    QCOMPARE(converter.name, QStringLiteral("LibreOffice"));
    QCOMPARE(
        errorOf([&] { converter.convert(path("in/source.doc"), path("out/source.docx"), cancel); }),
        QString());
    QCOMPARE(contentOf(path("out/source.docx")), expected);
}

// encrypted makes the helper refuse with exit 1. The rm body makes soffice leave no output, so
// both converters fail.
void TstDocConverter::resolvedConverterFallsBack_data()
{
    QTest::addColumn<QByteArray>("helperConvert");
    QTest::addColumn<QByteArray>("sofficeBody");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QByteArray>("target");

    const QByteArray encrypted = "printf '{\"error\":\"WPS 无法打开加密文档\"}'; exit 1";
    QTest::newRow("helper converts")
        << helperWritesTarget << QByteArray() << QString() << QByteArray("by helper");
    QTest::newRow("LibreOffice converts what the helper cannot")
        << encrypted << QByteArray() << QString() << QByteArray("by LibreOffice");
    QTest::newRow("both fail") << encrypted << QByteArray("rm \"$outdir/$base.docx\"")
                               << "WPS Linux 转换失败：WPS 无法打开加密文档；LibreOffice 转换失败："
                                  "DOC 转换失败，未生成 DOCX 文件"
                               << QByteArray("<missing>");
}

// Default options with a usable probe and a soffice on PATH yield the helper first and LibreOffice
// second.
void TstDocConverter::resolvedConverterFallsBack()
{
    QFETCH(QByteArray, helperConvert);
    QFETCH(QByteArray, sofficeBody);
    QFETCH(QString, error);
    QFETCH(QByteArray, target);

    const cadre::ConverterLocations where = emptyMachine();
    script("helper/corvela-doc-converter",
           helperScript(path("helper-args"), wpsUsable, 0, helperConvert));
    script("bin/soffice", sofficeScript(path("soffice-args"), "by LibreOffice", sofficeBody));
    const QString source = path("work/source.doc");
    const QString targetPath = path("work/source.docx");
    QVERIFY(writeFile(source, "doc"));

    const std::atomic<bool> cancel{false};
    const DocConverter converter =
        cadre::resolveDocConverter(cadre::BatchOptions(), 1, cancel, where);
    QCOMPARE(converter.name, QStringLiteral("WPS Linux / LibreOffice"));
    QCOMPARE(errorOf([&] { converter.convert(source, targetPath, cancel); }), error);
    QCOMPARE(contentOf(targetPath), target);
    // The backend the probe reported is the one the conversion asks for.
    QCOMPARE(lines("helper-args"),
             (QStringList{"--convert", "/opt/kingsoft/wps-office/office6/librpcwpsapi.so", source,
                          targetPath}));
}

// The helper's conversion starts two 30-second sleeps in the background, records their pids and
// waits for them.
void TstDocConverter::cancelStopsHelperWithoutFallback()
{
    const cadre::ConverterLocations where = emptyMachine();
    script("helper/corvela-doc-converter", helperScript(path("helper-args"), wpsUsable, 0,
                                                        "for i in 1 2; do sleep 30 & echo $! >> " +
                                                            quoted(path("pids")) + "; done; wait"));
    script("bin/soffice", sofficeScript(path("soffice-args"), "by LibreOffice"));
    QVERIFY(writeFile(path("work/source.doc"), "doc"));

    std::atomic<bool> cancel{false};
    const DocConverter converter =
        cadre::resolveDocConverter(cadre::BatchOptions(), 1, cancel, where);
    // The flag is set 300 ms in, so the bound below allows about one second for the stop.
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel = true;
    });
    QElapsedTimer clock;
    clock.start();
    const QString error = errorOf(
        [&] { converter.convert(path("work/source.doc"), path("work/source.docx"), cancel); });
    canceller.join();
    QCOMPARE(error, QStringLiteral("已取消 DOC 转换"));
    QVERIFY(clock.elapsed() < 1300);
    // A missing soffice-args file shows LibreOffice never ran after the cancellation.
    QVERIFY(!QFile::exists(path("soffice-args")));
    // Exactly two pids show the helper reached its convert branch before the cancellation. allEnd
    // then checks that its background children stopped, not only the helper itself.
    QCOMPARE(helperPids().size(), 2);
    QVERIFY(standin::allEnd(helperPids()));
}

// Rows: the probe kills itself with SEGV; it sleeps past the 500 ms probe timeout; it writes
// without end; or it answers with a JSON array where an object is expected.
void TstDocConverter::brokenProbeLeavesLibreOffice_data()
{
    QTest::addColumn<QByteArray>("probeBody");
    QTest::addColumn<QString>("reason");
    QTest::newRow("crash") << QByteArray("kill -SEGV $$") << "文档转换程序异常退出";
    QTest::newRow("hang") << QByteArray("sleep 30") << "DOC 转换超时，已停止当前文件";
    QTest::newRow("endless answer") << QByteArray("yes '{\"available\":true}'")
                                    << "文档转换程序返回数据过大";
    QTest::newRow("answer that is an array")
        << QByteArray("printf '[true]'") << "文档转换组件返回了无效的检测结果";
}

// The helper is broken in a way its own answers cannot tell: LibreOffice converts, and the name
// that every conversion note carries keeps the reason WPS was not used.
void TstDocConverter::brokenProbeLeavesLibreOffice()
{
    QFETCH(QByteArray, probeBody);
    QFETCH(QString, reason);
    // where is not const so the probe timeout can be cut to 500 ms, which keeps the hang row
    // short.
    cadre::ConverterLocations where = emptyMachine();
    where.probeTimeoutMs = 500;
    // probeScript exits 3 on --convert, so the target's content can only come from soffice.
    script("helper/corvela-doc-converter", probeScript(probeBody));
    script("bin/soffice", sofficeScript(path("soffice-args"), "by LibreOffice"));
    QVERIFY(writeFile(path("work/source.doc"), "doc"));

    const std::atomic<bool> cancel{false};
    DocConverter converter;
    QCOMPARE(errorOf([&] { converter = cadre::resolveDocConverter({}, 1, cancel, where); }),
             QString());
    QCOMPARE(converter.name, "LibreOffice（WPS 转换组件检测失败：" + reason + "）");
    QCOMPARE(errorOf([&] {
                 converter.convert(path("work/source.doc"), path("work/source.docx"), cancel);
             }),
             QString());
    QCOMPARE(contentOf(path("work/source.docx")), QByteArray("by LibreOffice"));
}

// Cancelling during the probe is the user's decision, not a broken helper: nothing is chosen.
void TstDocConverter::cancelledProbeIsNoFailure()
{
    // The probe sleeps 30 seconds and the flag is set after 200 ms. A soffice on PATH is present,
    // so the cancellation message shows resolve did not fall back to it.
    const cadre::ConverterLocations where = emptyMachine();
    script("helper/corvela-doc-converter", probeScript("sleep 30"));
    script("bin/soffice", sofficeScript(path("soffice-args"), "by LibreOffice"));
    std::atomic<bool> cancel{false};
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel = true;
    });
    const QString error =
        errorOf([&] { cadre::resolveDocConverter(cadre::BatchOptions(), 1, cancel, where); });
    canceller.join();
    QCOMPARE(error, QStringLiteral("已取消 DOC 转换"));
}

// Runs the tests without a GUI application. The moc include is needed because the Q_OBJECT class
// is defined in this .cpp file.
QTEST_GUILESS_MAIN(TstDocConverter)
#include "tst_docconverter.moc"
