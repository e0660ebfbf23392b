/*
 * Holds the static field tables that link each LRMX key to its Word form label, Excel header and
 * kind, and the matching table for family members. Each catalogue is built once, on its first
 * call, as a function-local static. The key lists are derived from the catalogues, so catalogue
 * order becomes the order of lrmxFieldKeys and familyFieldKeys. fieldInfo finds an entry by key
 * with a linear scan. lrmxVersionFor turns the extended flag into a form version string.
 */
#include "model/cadrerecord.h"

namespace cadre {

namespace {

// Copies each entry's key in order. It serves both catalogue types, because both have a key
// member.
template <typename Info>
QStringList keysOf(const QVector<Info> &fields)
{
    QStringList keys;
    for (const Info &field : fields)
        keys << field.key;
    return keys;
}

} // namespace

const QVector<FieldInfo> &fieldCatalogue()
{
    using K = FieldKind;
    // Entries follow FieldInfo's member order: key, wordLabel, excelHeader, kind. An empty {}
    // means the field has no label or column of that kind. There are 35 entries, and their order
    // is the LRMX element order, so moving one reorders the output. The two school fields of each
    // block share one Excel header, so a lookup by header matches two keys. The last two entries
    // are the extension fields.
    static const QVector<FieldInfo> catalogue{
        {QStringLiteral("XingMing"), QStringLiteral("姓名"), QStringLiteral("姓名"), K::Text},
        {QStringLiteral("XingBie"), QStringLiteral("性别"), QStringLiteral("性别"), K::Text},
        {QStringLiteral("ChuShengNianYue"), QStringLiteral("出生年月"), QStringLiteral("出生年月"),
         K::Date},
        {QStringLiteral("MinZu"), QStringLiteral("民族"), QStringLiteral("民族"), K::Text},
        {QStringLiteral("JiGuan"), QStringLiteral("籍贯"), QStringLiteral("籍贯"), K::Text},
        {QStringLiteral("ChuShengDi"), QStringLiteral("出生地"), QStringLiteral("出生地"), K::Text},
        // Holds a party name instead of a date for members of the other parties.
        {QStringLiteral("RuDangShiJian"), QStringLiteral("入党时间"), QStringLiteral("入党时间"),
         K::Date},
        {QStringLiteral("CanJiaGongZuoShiJian"), QStringLiteral("参加工作时间"),
         QStringLiteral("参加工作时间"), K::Date},
        {QStringLiteral("JianKangZhuangKuang"), QStringLiteral("健康状况"),
         QStringLiteral("健康状况"), K::Text},
        {QStringLiteral("ZhuanYeJiShuZhiWu"), QStringLiteral("专业技术职务"),
         QStringLiteral("专业技术职务"), K::Text},
        // The form says 专长, the Excel header 特长; each is used in its own place.
        {QStringLiteral("ShuXiZhuanYeYouHeZhuanChang"), QStringLiteral("熟悉专业有何专长"),
         QStringLiteral("熟悉专业有何特长"), K::Text},
        // The education block of the form has its own labels; the Word Parts handle it.
        {QStringLiteral("QuanRiZhiJiaoYu_XueLi"), {}, QStringLiteral("全日制学历"), K::Text},
        {QStringLiteral("QuanRiZhiJiaoYu_XueWei"), {}, QStringLiteral("全日制学位"), K::Text},
        {QStringLiteral("QuanRiZhiJiaoYu_XueLi_BiYeYuanXiaoXi"), {},
         QStringLiteral("全日制毕业院校及专业"), K::Text},
        {QStringLiteral("QuanRiZhiJiaoYu_XueWei_BiYeYuanXiaoXi"), {},
         QStringLiteral("全日制毕业院校及专业"), K::Text},
        {QStringLiteral("ZaiZhiJiaoYu_XueLi"), {}, QStringLiteral("在职学历"), K::Text},
        {QStringLiteral("ZaiZhiJiaoYu_XueWei"), {}, QStringLiteral("在职学位"), K::Text},
        {QStringLiteral("ZaiZhiJiaoYu_XueLi_BiYeYuanXiaoXi"), {},
         QStringLiteral("在职毕业院校及专业"), K::Text},
        {QStringLiteral("ZaiZhiJiaoYu_XueWei_BiYeYuanXiaoXi"), {},
         QStringLiteral("在职毕业院校及专业"), K::Text},
        {QStringLiteral("XianRenZhiWu"), QStringLiteral("现任职务"), QStringLiteral("现任职务"),
         K::Text},
        {QStringLiteral("NiRenZhiWu"), QStringLiteral("拟任职务"), {}, K::Text},
        {QStringLiteral("NiMianZhiWu"), QStringLiteral("拟免职务"), {}, K::Text},
        {QStringLiteral("JianLi"), QStringLiteral("简历"), {}, K::Multi},
        {QStringLiteral("JiangChengQingKuang"), QStringLiteral("奖惩情况"), {}, K::Multi},
        {QStringLiteral("NianDuKaoHeJieGuo"), QStringLiteral("年度考核结果"),
         QStringLiteral("年度考核"), K::Multi},
        {QStringLiteral("RenMianLiYou"), QStringLiteral("任免理由"), {}, K::Multi},
        {QStringLiteral("ChengBaoDanWei"), QStringLiteral("呈报单位"), {}, K::Text},
        {QStringLiteral("JiSuanNianLingShiJian"), {}, {}, K::Date},
        {QStringLiteral("TianBiaoShiJian"), {}, {}, K::Date},
        {QStringLiteral("TianBiaoRen"), {}, {}, K::Text},
        {QStringLiteral("ShenFenZheng"), QStringLiteral("身份证号"), {}, K::Text},
        {QStringLiteral("ZhaoPian"), {}, {}, K::Photo},
        {QStringLiteral("Version"), {}, {}, K::Version},
        {QStringLiteral("DaoLingNianYue"), QStringLiteral("到龄时间"), {}, K::Date},
        {QStringLiteral("GaiGeQianRenZhiNianLingJieXian"), QStringLiteral("改革前任职年龄界限"),
         {}, K::Text},
    };
    // Returns a reference to the static, which is never modified. Pointers from fieldInfo
    // therefore stay valid for the rest of the program.
    return catalogue;
}

const QVector<FamilyFieldInfo> &familyCatalogue()
{
    // wordColumn holds the family table's column headers. This order is the family key order that
    // familyFieldKeys gives.
    static const QVector<FamilyFieldInfo> catalogue{
        {QStringLiteral("ChengWei"), QStringLiteral("称谓"), FieldKind::Text},
        {QStringLiteral("XingMing"), QStringLiteral("姓名"), FieldKind::Text},
        {QStringLiteral("ChuShengRiQi"), QStringLiteral("出生日期"), FieldKind::Date},
        {QStringLiteral("ZhengZhiMianMao"), QStringLiteral("政治面貌"), FieldKind::Text},
        {QStringLiteral("GongZuoDanWeiJiZhiWu"), QStringLiteral("工作单位及职务"),
         FieldKind::Text},
    };
    return catalogue;
}

const FieldInfo *fieldInfo(const QString &key)
{
    // A linear scan over the catalogue. No key appears twice, so the first match is the only one.
    // The returned address points into the static vector.
    for (const FieldInfo &field : fieldCatalogue()) {
        if (field.key == key)
            return &field;
    }
    return nullptr;
}

const QStringList &lrmxFieldKeys()
{
    // Built once from the catalogue, so the keys keep catalogue order.
    static const QStringList keys = keysOf(fieldCatalogue());
    return keys;
}

const QStringList &familyFieldKeys()
{
    static const QStringList keys = keysOf(familyCatalogue());
    return keys;
}

const QStringList &extensionFieldKeys()
{
    // These must be the last two catalogue keys. readLrmx sets extended when either element is
    // present.
    static const QStringList keys{QStringLiteral("DaoLingNianYue"),
                                  QStringLiteral("GaiGeQianRenZhiNianLingJieXian")};
    return keys;
}

QString lrmxVersionFor(int extended)
{
    // Only exactly 1 gives "4.0". Zero, or any other value such as 2, gives "3.0".
    return extended == 1 ? QStringLiteral("4.0") : QStringLiteral("3.0");
}

} // namespace cadre
