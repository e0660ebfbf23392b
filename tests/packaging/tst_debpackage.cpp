// Packs the finished build into the Debian package with cpack, unpacks it into a temporary root
// and looks at it as an installed system would: the files and their modes, the control fields,
// the programs run from the root (the console program finding the WPS helper beside itself), the
// desktop entry and metainfo through their validators, and lintian. Each check that needs a tool
// skips with a message when the tool is missing; scripts/setup installs them all.

#include <QtTest>

#include <csignal>

namespace {

struct Run
{
    int exitCode = -1; // -1 when the program could not start, crashed or did not end in time
    QByteArray out;
    QByteArray err;

    QByteArray output() const { return QByteArray(out).append(err); }
};

Run run(const QString &program, const QStringList &args,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
        int timeoutMs = 120000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, args);
    if (!process.waitForStarted(10000))
        return {};
    process.waitForFinished(timeoutMs);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray lrmx(const QString &name)
{
    return QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Person><XingMing>%1</XingMing>"
                   "<XingBie>男</XingBie><ChuShengNianYue>1975.03</ChuShengNianYue>"
                   "<MinZu>汉族</MinZu><JianLi>1998.09--2002.07 某大学学习</JianLi></Person>\n")
        .arg(name)
        .toUtf8();
}

// The file names and statuses of a convert report, "张三.lrmx 成功".
QStringList statuses(const QByteArray &report)
{
    QStringList lines;
    const QJsonArray files = QJsonDocument::fromJson(report).object().value("files").toArray();
    for (const QJsonValue &file : files)
        lines << QFileInfo(file.toObject().value("source").toString()).fileName() + ' ' +
                     file.toObject().value("status").toString();
    return lines;
}

bool haveTool(const QString &name)
{
    return !QStandardPaths::findExecutable(name).isEmpty();
}

// The value of key in the desktop entry at path.
QString desktopValue(const QString &path, const QString &key)
{
    for (const QByteArray &line : contentOf(path).split('\n')) {
        if (line.startsWith(key.toUtf8() + '='))
            return QString::fromUtf8(line.mid(key.size() + 1));
    }
    return {};
}

const QString appId = QStringLiteral("com.corvela.formbridge");

} // namespace

class TstDebPackage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void holdsTheInstalledFiles();
    void controlFields_data();
    void controlFields();
    void dependenciesComeFromTheBinaries();
    void describesInEnglishAndChinese();
    void iconsAreDrawnAtTheirSizes();
    void consoleProgramRunsFromTheRoot();
    void docConvertsThroughTheHelperBesideTheProgram();
    void desktopFilesValidate_data();
    void desktopFilesValidate();
    void lintianFindsNothingToReport();

private:
    QString field(const QString &name) const;

    QTemporaryDir m_dir;
    QString m_package;
    QString m_root;
};

void TstDebPackage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (const char *tool : {"dpkg-deb", "dpkg-shlibdeps", "dpkg"}) {
        if (!haveTool(tool))
            QSKIP(qPrintable(QStringLiteral("%1 is needed to make the package (scripts/setup "
                                            "installs it)")
                                 .arg(tool)));
    }
    // cpack packs what the build made: its preinstall step does not build the tree first
    // (packaging/packaging.cmake).
    const Run cpack =
        run(QStringLiteral(CPACK_COMMAND),
            {"-G", "DEB", "--config", BUILD_DIR "/CPackConfig.cmake", "-B", m_dir.filePath("out")},
            QProcessEnvironment::systemEnvironment(), 300000);
    QVERIFY2(cpack.exitCode == 0, cpack.output().constData());
    const QString architecture =
        QString::fromUtf8(run("dpkg", {"--print-architecture"}).out.trimmed());
    m_package = m_dir.filePath("out/formbridge_" PROJECT_VERSION "_") + architecture + ".deb";
    QVERIFY2(QFileInfo::exists(m_package), qPrintable(m_package));
    m_root = m_dir.filePath("root");
    const Run unpack = run("dpkg-deb", {"-x", m_package, m_root});
    QVERIFY2(unpack.exitCode == 0, unpack.err.constData());
}

QString TstDebPackage::field(const QString &name) const
{
    return QString::fromUtf8(run("dpkg-deb", {"-f", m_package, name}).out).trimmed();
}

// Every file with its mode, owner and link target, as dpkg will install it: the programs
// together in one private folder, links to them on the search path.
void TstDebPackage::holdsTheInstalledFiles()
{
    if (!HAS_CLI_MANUAL_PAGE)
        QSKIP("help2man was missing when the build was configured, so the package lacks the "
              "manual page of formbridge-cli");
    const QStringList lines =
        QString::fromUtf8(run("dpkg-deb", {"-c", m_package}).out).split('\n', Qt::SkipEmptyParts);
    QStringList files;
    for (const QString &line : lines) {
        const QStringList words = line.split(' ', Qt::SkipEmptyParts);
        QVERIFY2(words.size() >= 6, qPrintable(line));
        QVERIFY2(words.at(1) == "root/root", qPrintable(line));
        const QString mode = words.at(0);
        const QString path = words.mid(5).join(' ');
        if (mode.startsWith('d'))
            QVERIFY2(mode == "drwxr-xr-x", qPrintable(line));
        else
            files << mode + ' ' + path;
    }
    files.sort();
    QStringList expected{
        "lrwxrwxrwx ./usr/bin/formbridge -> ../libexec/formbridge/formbridge",
        "lrwxrwxrwx ./usr/bin/formbridge-cli -> ../libexec/formbridge/formbridge-cli",
        "-rwxr-xr-x ./usr/libexec/formbridge/corvela-doc-converter",
        "-rwxr-xr-x ./usr/libexec/formbridge/formbridge",
        "-rwxr-xr-x ./usr/libexec/formbridge/formbridge-cli",
        "-rw-r--r-- ./usr/share/applications/" + appId + ".desktop",
        "-rw-r--r-- ./usr/share/doc/formbridge/changelog.gz",
        "-rw-r--r-- ./usr/share/doc/formbridge/copyright",
        "-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/" + appId + ".svg",
        "-rw-r--r-- ./usr/share/man/man1/formbridge-cli.1.gz",
        "-rw-r--r-- ./usr/share/man/man1/formbridge.1.gz",
        "-rw-r--r-- ./usr/share/metainfo/" + appId + ".metainfo.xml",
    };
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512})
        expected << QStringLiteral("-rw-r--r-- ./usr/share/icons/hicolor/%1x%1/apps/%2.png")
                        .arg(size)
                        .arg(appId);
    expected.sort();
    QCOMPARE(files, expected);
}

void TstDebPackage::controlFields_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("package") << "Package"
                             << "formbridge";
    QTest::newRow("version from the project") << "Version" << PROJECT_VERSION;
    QTest::newRow("architecture") << "Architecture"
                                  << QString::fromUtf8(
                                         run("dpkg", {"--print-architecture"}).out.trimmed());
    QTest::newRow("section") << "Section"
                             << "utils";
    QTest::newRow("priority") << "Priority"
                              << "optional";
    QTest::newRow("maintainer") << "Maintainer" << PACKAGE_MAINTAINER;
    QTest::newRow("recommends") << "Recommends"
                                << "libreoffice-writer | libreoffice-writer-nogui, "
                                   "fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei";
}

void TstDebPackage::controlFields()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(field(name), expected);
}

void TstDebPackage::dependenciesComeFromTheBinaries()
{
    // dpkg-shlibdeps names the packages of the libraries the programs link, with versions; when
    // it finds none, cpack still makes a package, one that installs without Qt.
    const QString depends = field("Depends");
    QStringList packages;
    for (const QString &alternatives : depends.split(", ", Qt::SkipEmptyParts)) {
        const QString first = alternatives.split(" | ").first();
        packages << first.section(' ', 0, 0);
        QVERIFY2(first.contains(" (>= "), qPrintable(depends));
    }
    for (const char *library :
         {"libc6", "libqt5core5a", "libqt5gui5", "libqt5widgets5", "libqt5xml5", "libstdc++6"})
        QVERIFY2(packages.contains(library), qPrintable("Depends: " + depends));
}

// The synopsis, then the English and the Chinese description as paragraphs.
void TstDebPackage::describesInEnglishAndChinese()
{
    const QStringList description = field("Description").split('\n');
    QCOMPARE(description.first(), "batch converter of cadre approval forms between Word and LRMX");
    QVERIFY(
        description.contains(" FormBridge converts cadre appointment and removal approval forms"));
    QVERIFY(description.contains(" ."));
    QVERIFY(
        description.filter(QRegularExpression("^ FormBridge 为组织人事部门批量转换干部任免审批表"))
            .size() == 1);
    QVERIFY(field("Installed-Size").toInt() > 0);
}

void TstDebPackage::iconsAreDrawnAtTheirSizes()
{
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString path =
            m_root +
            QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(appId);
        const QImage icon(path);
        QCOMPARE(icon.size(), QSize(size, size));
        // The tile of the logo fills the middle; the corners stay clear.
        QCOMPARE(qAlpha(icon.pixel(size / 2, size / 2)), 255);
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
    }
    // The desktop entry names the installed icon and program.
    const QString entry = m_root + "/usr/share/applications/" + appId + ".desktop";
    QCOMPARE(desktopValue(entry, "Icon"), appId);
    QVERIFY(
        QFileInfo(m_root + "/usr/share/icons/hicolor/scalable/apps/" + appId + ".svg").isFile());
    QCOMPARE(desktopValue(entry, "Exec"), "formbridge");
    QVERIFY(QFileInfo(m_root + "/usr/bin/formbridge").isExecutable());
}

void TstDebPackage::consoleProgramRunsFromTheRoot()
{
    const Run version = run(m_root + "/usr/bin/formbridge-cli", {"--version"});
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.out, QByteArray("formbridge-cli " PROJECT_VERSION "\n"));

    const QString work = m_dir.filePath("cli");
    QVERIFY(write(work + "/lrmx/张三.lrmx", lrmx("张三")));
    const Run convert = run(m_root + "/usr/bin/formbridge-cli",
                            {"convert", work + "/lrmx", "--to", "docx", "--out", work + "/word"});
    QVERIFY2(convert.exitCode == 0, convert.err);
    QCOMPARE(statuses(convert.out), QStringList{"张三.lrmx 成功"});
    QVERIFY(contentOf(work + "/word/张三.docx").startsWith("PK"));
}

// The console program started through its link on the search path finds the helper in the
// folder of the real executable, and the helper drives a stand-in of WPS Office (the automation
// library double of the helper's own tests) to convert a .doc file.
void TstDebPackage::docConvertsThroughTheHelperBesideTheProgram()
{
    const QString work = m_dir.filePath("doc");
    const QString cli = m_root + "/usr/bin/formbridge-cli";
    QVERIFY(write(work + "/lrmx/李四.lrmx", lrmx("李四")));
    QCOMPARE(
        run(cli, {"convert", work + "/lrmx", "--to", "docx", "--out", work + "/word"}).exitCode, 0);

    const QString office = work + "/office6";
    QVERIFY(QDir().mkpath(office));
    for (const char *name : {"wps", "libQt5CoreKso.so.5", "librpcwpsapi.so"})
        QVERIFY(QFile::copy(QStringLiteral(WPS_DOUBLE_DIR "/") + name, office + '/' + name));
    QVERIFY(QFile::setPermissions(office + "/wps",
                                  QFile::permissions(office + "/wps") | QFileDevice::ExeOwner));
    // What the stand-in saves as the converted document; Quit ends its office process.
    QVERIFY(QFile::copy(work + "/word/李四.docx", office + "/result.docx"));
    QVERIFY(write(office + "/librpcwpsapi.so.conf", "quitEndsWps 1\n"));
    QVERIFY(write(work + "/doc/李四.doc", "legacy Word bytes"));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH", office + ":/usr/bin:/bin");
    const Run convert =
        run(cli, {"convert", work + "/doc", "--to", "lrmx", "--out", work + "/back"}, environment);
    const QString log = QString::fromUtf8(contentOf(office + "/calls.log"));
    // Stand-in office processes left behind by a failure end here, by their own ids.
    for (const QString &line : log.split('\n')) {
        if (line.startsWith("spawned ")) {
            const pid_t pid = pid_t(line.mid(8).toLongLong());
            if (pid > 1)
                ::kill(pid, SIGKILL);
        }
    }
    QVERIFY2(convert.exitCode == 0, convert.output().constData());
    // Every form read from a converted .doc is for review, and its note names the converter.
    QCOMPARE(statuses(convert.out), QStringList{"李四.doc 成功·请核对"});
    const QJsonObject entry =
        QJsonDocument::fromJson(convert.out).object().value("files").toArray().at(0).toObject();
    QCOMPARE(entry.value("message").toString(),
             "DOC 经 WPS Linux / LibreOffice 转换，请核对字段与照片");
    QVERIFY2(log.startsWith("load librpcwpsapi.so\n"), qPrintable(log));
    QVERIFY(contentOf(work + "/back/李四.lrmx").contains("<XingMing>李四</XingMing>"));
}

void TstDebPackage::desktopFilesValidate_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("args");
    const QString applications = m_root + "/usr/share/applications/";
    QTest::newRow("desktop entry")
        << "desktop-file-validate" << QStringList{applications + appId + ".desktop"};
    QTest::newRow("metainfo") << "appstreamcli"
                              << QStringList{"validate", "--no-net",
                                             m_root + "/usr/share/metainfo/" + appId +
                                                 ".metainfo.xml"};
    // The tree: the metainfo's launchable names the installed desktop entry, and its icon.
    QTest::newRow("installed tree")
        << "appstreamcli" << QStringList{"validate-tree", "--no-net", m_root};
}

void TstDebPackage::desktopFilesValidate()
{
    QFETCH(QString, tool);
    QFETCH(QStringList, args);
    if (!haveTool(tool))
        QSKIP(qPrintable(tool + " is missing (scripts/setup installs it)"));
    const Run validation = run(tool, args);
    QVERIFY2(validation.exitCode == 0, validation.output().constData());
    // desktop-file-validate passes with hints and warnings printed; we want none.
    if (tool == "desktop-file-validate")
        QCOMPARE(validation.out + validation.err, QByteArray());
}

void TstDebPackage::lintianFindsNothingToReport()
{
    if (!haveTool("lintian"))
        QSKIP("lintian is missing (scripts/setup installs it)");
    if (!HAS_CLI_MANUAL_PAGE)
        QSKIP("help2man was missing when the build was configured: lintian would miss the "
              "manual page of formbridge-cli");
    // Errors and warnings. What lintian reports only as information is accepted: the programs
    // keep their .comment section and are linked without bindnow and built without fortified
    // functions, as the rest of the build is.
    const Run lintian = run("lintian", {"--tag-display-limit", "0", m_package});
    QStringList findings;
    for (const QString &line : QString::fromUtf8(lintian.out).split('\n')) {
        if (line.startsWith("E: ") || line.startsWith("W: "))
            findings << line;
    }
    QCOMPARE(findings, QStringList());
    QVERIFY2(lintian.exitCode == 0, lintian.output().constData());
}

QTEST_GUILESS_MAIN(TstDebPackage)
#include "tst_debpackage.moc"
