/*
 * Builds the appearance preferences: a segmented theme row of three checkable buttons and a row of
 * round accent swatches, each kept in a map by its value. Clicks only write to AppSettings. The
 * buttons' checked state and the swatch rings come from refresh, which runs once at construction
 * and again on each appearanceChanged or accentChanged, so changes made elsewhere show too. A
 * palette change restyles the theme row.
 */
#include "settings/appearance_settings_pane.h"

#include "settings/settings_section.h"
#include "storage/app_settings.h"
#include "views/common/segmented_style.h"

#include <QApplication>
#include <QEvent>
#include <QButtonGroup>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace zembra {

AccentSwatch::AccentSwatch(AppAccent accent, QWidget* parent) : QAbstractButton(parent), accent_(accent)
{
    // The tooltip and accessible name are the accent's raw value with its first character
    // upper-cased.
    QString tip = rawValue(accent);
    tip[0] = tip[0].toUpper();
    setToolTip(tip);
    setAccessibleName(tip);
    // Pinned to the 26×26 hint so layouts never stretch it; the paint geometry below assumes that
    // size.
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
}

void AccentSwatch::setRinged(bool ringed)
{
    // Repaints only when the ring actually changes.
    if (ringed_ == ringed)
        return;
    ringed_ = ringed;
    update();
}

void AccentSwatch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 20 px disc inset 3 px; the ring's 24 px ellipse at 1 px, drawn with a 2 px pen, spans 0 to
    // 26, so it exactly fills the widget.
    const QRectF swatch(3, 3, 20, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(color(accent_));
    p.drawEllipse(swatch);
    if (ringed_) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(palette().color(QPalette::WindowText), 2));
        p.drawEllipse(QRectF(1, 1, 24, 24));
    }
}

AppearanceSettingsPane::AppearanceSettingsPane(AppSettings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings)
{
    auto* pane = new QVBoxLayout(this);
    QFormLayout* form = addSettingsSection(*pane, this);

    auto* themeRow = new QWidget(this);
    auto* themeLayout = new QHBoxLayout(themeRow);
    themeLayout->setContentsMargins(0, 0, 0, 0);
    themeLayout->setSpacing(0);
    auto* group = new QButtonGroup(themeRow);
    // Exclusive, so checking the current theme in refresh unchecks the other two.
    group->setExclusive(true);
    const std::pair<AppAppearance, QString> segments[] = {{AppAppearance::system, QStringLiteral("System")},
                                                          {AppAppearance::dark, QStringLiteral("Dark")},
                                                          {AppAppearance::light, QStringLiteral("Light")}};
    for (const auto& [appearance, title] : segments) {
        auto* button = new QPushButton(title, themeRow);
        button->setCheckable(true);
        button->setObjectName(QStringLiteral("theme-") + rawValue(appearance));
        group->addButton(button);
        themeLayout->addWidget(button);
        themes_[appearance] = button;
        // The binding is copied into the lambda, since structured bindings can't be captured
        // directly before C++20.
        connect(button, &QPushButton::clicked, this, [this, appearance = appearance] {
            settings_.setAppearance(appearance);
        });
    }
    themeLayout->addStretch(1);
    form->addRow(QStringLiteral("Theme"), themeRow);
    // Must be set before restyle, which dereferences it.
    themeRow_ = themeRow;
    restyle();

    auto* accentRow = new QWidget(this);
    auto* accentLayout = new QHBoxLayout(accentRow);
    accentLayout->setContentsMargins(0, 0, 0, 0);
    accentLayout->setSpacing(12 - 6);  // the rings' margins make up the rest of the 12
    for (AppAccent accent : allAppAccents) {
        auto* swatch = new AccentSwatch(accent, accentRow);
        swatch->setObjectName(QStringLiteral("accent-") + rawValue(accent));
        accentLayout->addWidget(swatch);
        swatches_[accent] = swatch;
        connect(swatch, &QAbstractButton::clicked, this, [this, accent] { settings_.setAccent(accent); });
    }
    accentLayout->addStretch(1);
    form->addRow(QStringLiteral("Accent"), accentRow);
    pane->addStretch(1);

    connect(&settings_, &AppSettings::appearanceChanged, this, &AppearanceSettingsPane::refresh);
    connect(&settings_, &AppSettings::accentChanged, this, &AppearanceSettingsPane::refresh);
    refresh();
}

void AppearanceSettingsPane::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The theme row's style sheet is built from the application palette, so it is rebuilt whenever
    // the palette changes.
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void AppearanceSettingsPane::restyle()
{
    // The chosen theme stands out as the library's media filter does, light or dark.
    themeRow_->setStyleSheet(segmentedStyleSheet(QApplication::palette(), QStringLiteral("QPushButton")));
}

void AppearanceSettingsPane::refresh()
{
    // at() throws std::out_of_range if the stored appearance is not one of the three segments.
    themes_.at(settings_.appearance())->setChecked(true);
    for (auto& [accent, swatch] : swatches_)
        swatch->setRinged(accent == settings_.accent());
}

}  // namespace zembra
