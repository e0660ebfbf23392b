#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QLabel;

namespace cadre {

// The icon ":/assets/icons/<name>.png" with every opaque pixel painted in colour, cached in the
// global QPixmapCache under name + "#rrggbb" ("eye-line#18325b"); a null icon when the file is
// missing.
QIcon tintedIcon(const QString &name, const QColor &colour);

// A label of boxSize × boxSize showing tintedIcon(name, colour) at iconSize × iconSize, centred.
QLabel *iconLabel(const QString &name, const QString &objectName, int boxSize, int iconSize,
                  const QColor &colour);

enum WindowGlyph { MinimizeGlyph = 0, MaximizeGlyph = 1, RestoreGlyph = 2, CloseGlyph = 3 };

// The window control glyphs, drawn at 20 × 20 logical pixels for a device pixel ratio of 3.
QIcon windowGlyph(int kind);

// The LRMX editor's document icon; selected, its dark strokes turn the accent blue and the
// paper stays white (cached as "lrmx-editor-selected").
QIcon lrmxEditorIcon(bool selected);

} // namespace cadre
