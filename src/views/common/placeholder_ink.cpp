#include "views/common/placeholder_ink.h"

#include "design/contrast.h"

#include <QApplication>
#include <QEvent>
#include <QFontInfo>
#include <QLineEdit>

namespace zembra {
namespace {

class PlaceholderInk : public QObject {
public:
    explicit PlaceholderInk(QLineEdit& field) : QObject(&field), field_(field)
    {
        apply();
        field.installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
            apply();
        return false;
    }

private:
    void apply()
    {
        // The field's own palette holds the deepened grey: the grey to start from is the one
        // it would inherit.
        const QWidget* parent = field_.parentWidget();
        const QPalette inherited = parent ? parent->palette() : QApplication::palette(&field_);
        const QColor ink = Contrast::readableOn(inherited.color(QPalette::PlaceholderText),
                                                field_.palette().color(QPalette::Base),
                                                Contrast::secondaryTextRatioAt(QFontInfo(field_.font()).pixelSize()));
        // Setting the colour is itself a palette change: only when it differs.
        if (field_.palette().color(QPalette::PlaceholderText) == ink)
            return;
        QPalette colours = field_.palette();
        colours.setColor(QPalette::PlaceholderText, ink);
        field_.setPalette(colours);
    }

    QLineEdit& field_;
};

}  // namespace

void keepPlaceholderReadable(QLineEdit& field) { new PlaceholderInk(field); }

}  // namespace zembra
