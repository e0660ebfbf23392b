/*
 * Builds batch entries in memory as a read of a folder of forms would leave them, with no files
 * involved. entry fills a record with a fixed set of fields around the given name and birth month.
 * failed makes an entry with a message and no record. office combines the two into one list in
 * which each status and both source formats appear.
 */
#pragma once

// Batch entries made in code, as a read of a folder of forms would return them: for the window
// tests, the screenshots and the window benchmark.

#include "jobs/batchtypes.h"

#include <QStringList>

#include <vector>

namespace sample {

// The source path is a fixed root plus relativePath, e.g. "a/b.docx" becomes
// "/srv/forms/a/b.docx". Every record gets the same fields apart from name and birth, and birth
// defaults to 197503.
inline cadre::BatchEntry entry(const QString &relativePath, cadre::EntryStatus status,
                               const QString &name, const QString &birth = QStringLiteral("197503"),
                               const QString &message = {})
{
    cadre::BatchEntry e;
    e.sourcePath = QStringLiteral("/srv/forms/") + relativePath;
    e.relativePath = relativePath;
    e.status = status;
    e.message = message;
    cadre::CadreRecord record;
    record.fields.insert(QStringLiteral("XingMing"), name);
    record.fields.insert(QStringLiteral("XingBie"), QStringLiteral("男"));
    record.fields.insert(QStringLiteral("ChuShengNianYue"), birth);
    record.fields.insert(QStringLiteral("MinZu"), QStringLiteral("汉族"));
    record.fields.insert(QStringLiteral("JiGuan"), QStringLiteral("江苏南京"));
    record.fields.insert(QStringLiteral("RuDangShiJian"), QStringLiteral("199807"));
    record.fields.insert(QStringLiteral("XianRenZhiWu"),
                         QStringLiteral("市发展和改革委员会副主任"));
    // Setting the record is what separates a read entry from one made by failed(), which leaves
    // the record unset.
    e.record = record;
    return e;
}

// An entry whose file could not be read: no record.
inline cadre::BatchEntry failed(const QString &relativePath, const QString &message)
{
    cadre::BatchEntry e;
    e.sourcePath = QStringLiteral("/srv/forms/") + relativePath;
    e.relativePath = relativePath;
    e.status = cadre::Failed;
    e.message = message;
    return e;
}

// About thirty people with every status, notes, LRMX and Word sources, a failed read.
inline std::vector<cadre::BatchEntry> office()
{
    // Twenty-nine people; with the failed entry added at the end, the list holds thirty.
    const QStringList names = {
        QStringLiteral("张伟"),   QStringLiteral("王芳"), QStringLiteral("李娜"),
        QStringLiteral("刘洋"),   QStringLiteral("陈静"), QStringLiteral("杨帆"),
        QStringLiteral("赵磊"),   QStringLiteral("黄敏"), QStringLiteral("周杰"),
        QStringLiteral("吴婷"),   QStringLiteral("徐强"), QStringLiteral("孙丽"),
        QStringLiteral("胡军"),   QStringLiteral("朱琳"), QStringLiteral("高峰"),
        QStringLiteral("林晓"),   QStringLiteral("何平"), QStringLiteral("郭涛"),
        QStringLiteral("马超"),   QStringLiteral("罗佳"), QStringLiteral("梁宇"),
        QStringLiteral("宋雨"),   QStringLiteral("郑凯"), QStringLiteral("谢欣"),
        QStringLiteral("韩冰"),   QStringLiteral("唐宁"), QStringLiteral("冯晨"),
        QStringLiteral("欧阳明"), QStringLiteral("曹颖"),
    };
    std::vector<cadre::BatchEntry> list;
    for (int i = 0; i < names.size(); ++i) {
        // Rows 0 to 11 lie in one unit folder and rows 12 to 28 in a second.
        const QString folder = i < 12 ? QStringLiteral("发改委/") : QStringLiteral("财政局/");
        // Every fifth row (i = 4, 9, 14, 19, 24) has an LRMX source; the rest are Word.
        const QString suffix = i % 5 == 4 ? QStringLiteral(".lrmx") : QStringLiteral(".docx");
        // Year 1965 + i % 20 and month 1 + i % 12, padded to two digits: i = 13 gives 197802, and
        // i = 21 gives 196610.
        const QString birth =
            QStringLiteral("%1%2").arg(1965 + i % 20).arg(1 + i % 12, 2, 10, QLatin1Char('0'));
        cadre::EntryStatus status = cadre::Pending;
        QString message;
        // i % 10 picks the status, so each of the five cases below occurs three times among the 29
        // rows, e.g. Succeeded at 1, 11 and 21. All other rows stay Pending with no message.
        switch (i % 10) {
        case 1:
            status = cadre::Succeeded;
            break;
        case 3:
            status = cadre::NeedsReview;
            message = QStringLiteral("出生年月与身份证号不一致，请核对");
            break;
        // This row stays Pending but carries a note, so the list shows a note on a row that is not
        // in error.
        case 5:
            message = QStringLiteral("简历第 3 行的时间段不连续");
            break;
        case 7:
            status = cadre::Cancelled;
            message = QStringLiteral("任务已取消");
            break;
        case 8:
            status = cadre::Skipped;
            message = QStringLiteral("同名 LRMX 文件已存在，已跳过");
            break;
        default:
            break;
        }
        list.push_back(entry(folder + names.at(i) + QStringLiteral("任免审批表") + suffix, status,
                             names.at(i), birth, message));
    }
    // The only Failed entry, placed last.
    list.push_back(failed(QStringLiteral("财政局/扫描件_无法识别.docx"),
                          QStringLiteral("未找到任免审批表的表格，请确认文档为标准格式")));
    return list;
}

} // namespace sample
