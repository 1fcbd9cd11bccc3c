#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace zembra {

class RoundGlyphButton;

// The floating capsule in which a pin's comment is written: a text field that grows to three
// lines, a submit button, and for an existing pin a delete button at its corner. Return
// submits, Shift+Return adds a line. The text belongs to the host: it is set from outside
// and every change is reported.
class CommentCapsuleInput : public QWidget {
    Q_OBJECT
public:
    static constexpr int fieldWidth = 200;
    static constexpr int width = 256;  // 12 + 200 + 8 + 24 + 12

    explicit CommentCapsuleInput(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    // Shows the delete button.
    void setDismissible(bool dismissible);
    bool isDismissible() const;
    // Trimmed of white space, something is left.
    bool submittable() const;
    // Centres the capsule on `point` of its parent, now and as it grows.
    void setAnchor(const QPointF& point);
    void focusField();

    QPlainTextEdit& field() const { return *field_; }
    RoundGlyphButton& submitButton() const { return *submit_; }
    QWidget& deleteButton() const { return *delete_; }
    // The height of the text area: one to three lines.
    int fieldHeight() const;
    // The background is a capsule while the text fits on one line, else rounded by 18.
    bool fullyRounded() const;

Q_SIGNALS:
    void textEdited(const QString& text);
    void submitted();
    void dismissed();
    void focusChanged(bool focused);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void relayout();
    QRectF capsuleRect() const;

    QPlainTextEdit* field_ = nullptr;
    RoundGlyphButton* submit_ = nullptr;
    QWidget* delete_ = nullptr;
    QPointF anchor_;
    bool anchored_ = false;
};

}  // namespace zembra
