/*
 * A translation control built from two buttons. The first is a checkable toggle that arms or
 * disarms translation. The second is a chevron that pops up a menu of languages. Every read and
 * write of state goes through the host's Actions callbacks, and any of them may be empty: a
 * missing reader counts as unarmed, or as an empty language. refresh rereads the host, relabels
 * the toggle and rebuilds the menu. showEvent reloads the supported languages before refreshing,
 * so the list is as new as the last show.
 */
#include "views/redaction/translation_language_menu.h"

#include "design/palette.h"
#include "platform/language_tags.h"
#include "views/common/symbol_icon.h"
#include "views/common/widget_color_scheme.h"

#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

namespace zembra {

TranslationLanguageMenu::TranslationLanguageMenu(Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), toggle_(new QToolButton(this)), chevron_(new QToolButton(this)),
      menu_(new QMenu(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->setAlignment(Qt::AlignVCenter);

    toggle_->setCheckable(true);
    toggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle_->setAutoRaise(true);
    connect(toggle_, &QToolButton::toggled, this, [this](bool on) {
        if (actions_.setArmed)
            actions_.setArmed(on);
    });

    chevron_->setAutoRaise(true);
    chevron_->setPopupMode(QToolButton::InstantPopup);
    // Hides the arrow Qt draws on a button that has a menu, so only the chevron icon shows.
    chevron_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    chevron_->setIconSize(QSize(12, 12));
    chevron_->setToolTip(QStringLiteral("Read this screen in another language"));
    chevron_->setMenu(menu_);
    chevron_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    row->addWidget(toggle_);
    row->addWidget(chevron_);
    // This runs before any show, so codes_ is still empty and the first menu lists only the
    // current language.
    applySymbols();
    refresh();
}

void TranslationLanguageMenu::applySymbols()
{
    // The icons are tinted with the palette's resolved text colour, which is why changeEvent
    // remakes them on every PaletteChange.
    const QColor ink = Palette::textPrimary().resolved(widgetColorScheme(*this));
    toggle_->setIcon(symbolIcon(Symbol::translate, ink));
    chevron_->setIcon(symbolIcon(Symbol::chevronDown, ink, 12));
}

void TranslationLanguageMenu::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applySymbols();
}

QStringList TranslationLanguageMenu::options() const
{
    const QString language = actions_.language ? actions_.language() : QString();
    // Example: with language "de" and codes {"en","fr"} the list is {"de","en","fr"}, so the
    // current language is always offered, even when the loaded list lacks it.
    if (codes_.contains(language))
        return codes_;
    return QStringList{language} + codes_;
}

void TranslationLanguageMenu::refresh()
{
    const QString language = actions_.language ? actions_.language() : QString();
    const QString name = LanguageTags::ownName(language);
    {
        // Blocked so this programmatic setChecked does not fire toggled and call setArmed back
        // into the host.
        const QSignalBlocker block(toggle_);
        toggle_->setChecked(actions_.armed && actions_.armed());
    }
    toggle_->setText(name);
    toggle_->setToolTip(QStringLiteral("Point at text on this screen to read it in ") + name);
    rebuildMenu();
}

void TranslationLanguageMenu::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (actions_.supportedLanguages)
        codes_ = actions_.supportedLanguages();
    refresh();
}

void TranslationLanguageMenu::rebuildMenu()
{
    menu_->clear();
    menu_->addSection(QStringLiteral("Language"));
    auto* group = new QActionGroup(menu_);
    group->setExclusive(true);
    const QString current = actions_.language ? actions_.language() : QString();
    // Exactly one action is checked, the one whose code equals the current language, and the
    // exclusive group keeps it that way when the user picks another.
    for (const QString& code : options()) {
        QAction* action = menu_->addAction(LanguageTags::ownName(code));
        action->setCheckable(true);
        action->setChecked(code == current);
        action->setData(code);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, code] {
            if (actions_.setLanguage)
                actions_.setLanguage(code);
            // Rebuilding after the host's change moves the check mark and the toggle's label to
            // whatever language the host now reports.
            refresh();
        });
    }
}

}  // namespace zembra
