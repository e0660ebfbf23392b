#pragma once

#include "jobs/batchtypes.h"

#include <QDate>
#include <QSet>
#include <QSize>
#include <QString>

namespace cadre {

// The only resource a preview page resolves: the prepared photo.
QString previewPhotoUrl(); // "cadre-preview:photo"

// 794 logical pixels are an A4 page's width at 96 dpi; the page never grows beyond it.
constexpr double previewPageWidth = 794.0;

// Field text for HTML: escaped, line breaks as "<br>", runs of spaces and TABs kept visible.
// "a  b\tc\r\nd" -> "a&nbsp; b&nbsp; &nbsp; c<br>d".
QString htmlText(const QString &text);

// One table cell: <td colspan="2" valign="middle" align="center">html</td>; an empty cell
// holds "&nbsp;" so that its borders are drawn.
QString formCell(const QString &html, int colspan = 1, const QString &attrs = QString());

// A centred label cell; ideographic spaces, which HTML would not keep, become two &nbsp;.
QString labelCell(const QString &label, int colspan = 1, const QString &extra = QString());

// The labels of the form as a laid-out cell holds them, line breaks as U+2028 and the blanks
// of labelCell as U+00A0: "出生年月\u2028（岁）", "姓\u00a0\u00a0名".
const QSet<QString> &formLabelTexts();

// The scale of a page rendered at width: width / 794, never above 1.
double previewScale(double width);

// The whole two-page approval form of entry as HTML for a page of the given width; an entry
// without a record gives the failure page with its processing note. photoSize is the size of
// the prepared photo, empty when none could be prepared. Ages are counted at today.
QString approvalFormHtml(const BatchEntry &entry, double width, const QSize &photoSize,
                         const QDate &today);

} // namespace cadre
