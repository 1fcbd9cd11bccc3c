#pragma once

#include "design/app_accent.h"
#include "design/app_appearance.h"

#include <QAbstractButton>
#include <QWidget>
#include <map>

namespace zembra {

class AppSettings;

// A round swatch of one accent colour, ringed while it is the chosen accent.
class AccentSwatch : public QAbstractButton {
    Q_OBJECT
public:
    AccentSwatch(AppAccent accent, QWidget* parent = nullptr);
    AppAccent accent() const { return accent_; }
    bool isRinged() const { return ringed_; }
    void setRinged(bool ringed);
    QSize sizeHint() const override { return {26, 26}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppAccent accent_;
    bool ringed_ = false;
};

// Theme (System, Dark, Light) and accent colour, bound straight to the preferences.
class AppearanceSettingsPane : public QWidget {
    Q_OBJECT
public:
    explicit AppearanceSettingsPane(AppSettings& settings, QWidget* parent = nullptr);

    QAbstractButton* themeButton(AppAppearance appearance) const { return themes_.at(appearance); }
    AccentSwatch* swatch(AppAccent accent) const { return swatches_.at(accent); }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void restyle();

    AppSettings& settings_;
    QWidget* themeRow_ = nullptr;
    std::map<AppAppearance, QAbstractButton*> themes_;
    std::map<AppAccent, AccentSwatch*> swatches_;
};

}  // namespace zembra
