#pragma once

#include <QString>
#include <exception>

namespace zembra {

// What the store found for one library operation, for the caller to tell: it was done; it
// failed and was rolled back (or refused), with why; or it was made and a file step is left
// for the library's next open, which finishes it. A change that stands is never told as one
// that failed.
class StoreOutcome {
public:
    enum class Kind { done, willFinish, failed };

    StoreOutcome() = default;
    static StoreOutcome failed(QString why) { return StoreOutcome(Kind::failed, std::move(why)); }
    // Of an error the store threw: its ChangeWillFinishError, and a deletion whose flow left the
    // index but whose files are not all gone yet, stand; anything else failed with its text.
    static StoreOutcome of(const std::exception_ptr& error);

    Kind kind() const { return kind_; }
    // Empty when done; why it failed; or that it will be finished.
    const QString& text() const { return text_; }
    bool stands() const { return kind_ != Kind::failed; }
    explicit operator bool() const { return stands(); }

    // The title to tell `text` under: `failedTitle` for a failure, another one for a change
    // that stands (the text of ChangeWillFinishError).
    static QString titleFor(const QString& failedTitle, const QString& text);
    // That other title.
    static QString standsTitle();

private:
    StoreOutcome(Kind kind, QString text) : kind_(kind), text_(std::move(text)) {}
    Kind kind_ = Kind::done;
    QString text_;
};

}  // namespace zembra
