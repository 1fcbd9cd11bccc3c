#pragma once

#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;

namespace zembra {

// A caption over an editable combo box of suggestions; typing completes from the list.
// `text` is the host's value: every edit in the box (typing, completion, picking an item)
// is written back at once through textChanged; setText from the host replaces the box's
// text only when it differs, so the caret stays put on an equal update.
class SuggestField : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QStringList suggestions READ suggestions WRITE setSuggestions)

public:
    SuggestField(const QString& title, const QString& placeholder, QWidget* parent = nullptr);

    QString title() const;
    QString text() const { return text_; }
    void setText(const QString& text);
    QStringList suggestions() const;
    // Replaces the items only when the list differs (order counts); the typed text stays.
    void setSuggestions(const QStringList& suggestions);

    QComboBox* comboBox() const { return box_; }

Q_SIGNALS:
    void textChanged(const QString& text);

private:
    void onEditTextChanged(const QString& text);

    QLabel* title_;
    QComboBox* box_;
    QString text_;
    bool updating_ = false;
};

}  // namespace zembra
