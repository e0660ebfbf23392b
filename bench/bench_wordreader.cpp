// readWordForm on a typical form package against the floor any reader of it must pay: unpack
// the package (readPackage) and parse word/document.xml through the XML guard. The package is
// the filled-in 3.0 form of the tests with a 25-line resume, six family members and a 150 KB
// photo, every part deflated as a word processor writes it. Both run alternately in the same
// process; the medians and their ratio are printed.

#include "word/wordreader.h"

#include "package/xmlguard.h"
#include "package/zipreader.h"
#include "tests/package/zipbuilder.h"
#include "tests/word/formbuilder.h"

#include <QDate>
#include <QElapsedTimer>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using formtest::continued;

// The filled form, and on a second page the longer resume and family of a senior cadre.
formtest::FormBuilder typicalForm(const QByteArray &photo)
{
    formtest::FormBuilder form = formtest::filledForm(photo);
    QString resume;
    for (int year = 1990; year < 2015; ++year)
        resume += QStringLiteral("%1.09--%2.07\t某市某局某处科员、副主任科员、主任科员\n")
                      .arg(year)
                      .arg(year + 1);
    form.row({"简\n\n\n历", formtest::Cell(resume.trimmed()).span(5)});
    form.row({formtest::Cell("家庭主要\n成员及重\n要社会关\n系").mergeDown(), "称谓", "姓名",
              "出生日期", "政治面貌", "工作单位及职务"});
    for (int i = 0; i < 6; ++i)
        form.row({continued(), "子女", QStringLiteral("张%1").arg(i), "2001.03", "群众",
                  "某市某区某街道办事处工作人员"});
    return form;
}

// The parts deflated, as Word and WPS store them.
QByteArray deflatedPackage(const cadre::PackageParts &parts)
{
    QVector<ziptest::Entry> entries;
    for (auto part = parts.cbegin(); part != parts.cend(); ++part)
        entries.append(ziptest::deflated(part.key().toUtf8(), part.value()));
    return ziptest::Zip(entries).bytes();
}

double medianMs(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

} // namespace

int main()
{
    const QByteArray photo = formtest::pictureBytes(150 * 1024, 7);
    const QByteArray package = deflatedPackage(typicalForm(photo).parts());
    const QDate reference(2024, 5, 15);

    struct Variant
    {
        const char *name;
        std::function<void()> run;
        std::vector<double> samples;
    };
    std::vector<Variant> variants{
        {"readPackage + loadXmlGuarded",
         [&] {
             const cadre::PackageParts parts = cadre::readPackage(package);
             cadre::loadXmlGuarded(parts.value(QStringLiteral("word/document.xml")));
         },
         {}},
        {"readWordForm", [&] { cadre::readWordForm(package, reference); }, {}},
    };
    for (int round = 0; round < 61; ++round) {
        for (Variant &variant : variants) {
            QElapsedTimer timer;
            timer.start();
            variant.run();
            variant.samples.push_back(timer.nsecsElapsed() / 1e6);
        }
    }

    const cadre::PackageParts parts = cadre::readPackage(package);
    std::printf("form package: %d bytes, word/document.xml %d bytes\n", int(package.size()),
                int(parts.value(QStringLiteral("word/document.xml")).size()));
    for (const Variant &variant : variants)
        std::printf("%-30s %8.3f ms\n", variant.name, medianMs(variant.samples));
    std::printf("ratio readWordForm / floor: %.2f (goal <= 2.0)\n",
                medianMs(variants[1].samples) / medianMs(variants[0].samples));
    return 0;
}
