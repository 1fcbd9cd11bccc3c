#pragma once

#include "models/screen_comment.h"
#include "support/temp_library.h"

#include <QImage>
#include <QString>
#include <QStringList>

class QWidget;

namespace zembra::test {

// One screen of a tour flow: a still showing `text`, or a short real clip when the name ends
// ".mov"; either way `text` is stored as its recognised text.
struct TourScreen {
    QString filename;
    QString text;
};

struct TourFlow {
    QString folder;
    QString name;
    std::optional<QString> application;
    std::optional<QString> category;
    std::vector<TourScreen> screens;
};

// The flows of the tour library: two applications and flows without one, stills with English,
// French and Korean text, one clip.
const std::vector<TourFlow>& tourFlows();

// Writes the tour library into `lib`: phone-sized stills with their text drawn, one clip, the
// records, the index and each flow's ocr.json stamped with its files' times, so the indexing
// pass finds every text already recognised.
void buildTourLibrary(const TempLibrary& lib);

// A pin at (x, y) posted to Figma five hours ago as "101", unchanged since.
ScreenComment tourPostedPin(double x, double y, const QString& text);

// The window as it is drawn now. When ZEMBRA_TOUR_DIR is set, also saved there as <name>.png.
QImage tourGrab(QWidget& widget, const QString& name);

}  // namespace zembra::test
