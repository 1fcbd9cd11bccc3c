// The screen's title and its rename, handed to the host after a pause in typing.
#include "editor/screen_editor.h"

#include "models/app_error.h"

#include <utility>

namespace zembra {

QString ScreenEditor::displayTitle(const std::optional<QString>& name, int index)
{
    if (name && !name->isEmpty())
        return *name;
    return QStringLiteral("Screen ") + QString::number(index + 1);
}

QString ScreenEditor::title() const
{
    const auto names = displayNames();
    const bool inside = index_ >= 0 && index_ < int(names.size());
    return displayTitle(inside ? names[size_t(index_)] : std::nullopt, index_);
}

QString ScreenEditor::titleText() const
{
    const auto names = displayNames();
    if (index_ < 0 || index_ >= int(names.size()))
        return {};
    return names[size_t(index_)].value_or(QString());
}

void ScreenEditor::setTitleText(const QString& text)
{
    const std::optional<QString> name = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    if (liveNames_.empty()) {
        liveNames_ = names_;
        if (liveNames_.size() < size_t(imageURLs_.size()))
            liveNames_.resize(size_t(imageURLs_.size()));
    }
    if (index_ >= 0 && index_ < int(liveNames_.size()))
        liveNames_[size_t(index_)] = name;
    pendingTitle_ = std::make_pair(index_, name);
    heldTitle_.reset();  // typed after it: the typed name is the one stored
    titleTimer_.start();
    Q_EMIT titleChanged();
}

void ScreenEditor::beginTitleEditing()
{
    if (!canRename() || titleEditing_)
        return;
    titleEditing_ = true;
    Q_EMIT titleChanged();
}

void ScreenEditor::endTitleEditing()
{
    if (titleEditing_) {
        titleEditing_ = false;
        Q_EMIT titleChanged();
    }
    flushTitle();
    // Nothing typed since another window named the screen: its name is that one.
    if (const auto held = std::exchange(heldTitle_, std::nullopt);
        held && index_ >= 0 && size_t(index_) < liveNames_.size()) {
        liveNames_[size_t(index_)] = *held;
        Q_EMIT titleChanged();
    }
}

void ScreenEditor::flushTitle()
{
    titleTimer_.stop();
    if (!pendingTitle_)
        return;
    const auto [index, name] = *pendingTitle_;
    pendingTitle_.reset();
    heldTitle_.reset();  // stored after the other window's name
    if (!host_.renameScreen)
        return;
    bool ok = false;
    try {
        ok = host_.renameScreen(index, name);
    } catch (const AppError& e) {
        // A refusal says what stayed as it was; the typed name stays in the field.
        setProblem(e.text());
        return;
    } catch (const std::exception&) {
    }
    if (!ok)
        setProblem(QStringLiteral("Couldn't save the screen's name: the flow's record couldn't be written."));
}

}  // namespace zembra
