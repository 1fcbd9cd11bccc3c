#pragma once

#include <QWidget>
#include <functional>

class QLineEdit;

namespace zembra {

// A category's heading, renamed in place: Return asks for the trimmed text as the new name;
// a blank or unchanged text puts the name back. Leaving the field keeps what was typed, but
// never leaves the heading blank.
class CategoryTitle : public QWidget {
    Q_OBJECT
public:
    using Rename = std::function<void(const QString& from, const QString& to)>;

    explicit CategoryTitle(QWidget* parent = nullptr);

    // Without an action the heading can't be edited.
    void setRename(Rename rename);
    // The name as the library has it; a new name replaces what was typed.
    void setName(const QString& name);
    const QString& name() const { return name_; }
    QLineEdit* field() const { return field_; }

    static QFont titleFont(const QFont& base);
    static int heightFor(const QFont& base);

private:
    void submit();
    void leave();
    void fit();

    QString name_;
    bool named_ = false;
    Rename rename_;
    QLineEdit* field_;
};

}  // namespace zembra
