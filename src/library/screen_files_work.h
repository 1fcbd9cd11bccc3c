#pragma once

#include <QFuture>
#include <functional>

namespace zembra {

// A screen-file operation under way in the background. `done` reports progress in thousandths
// and finishes on the main thread, once the library shows what the operation did; it is never
// cancelled itself: it holds the result, or what the store threw (StoreCancelledError when the
// operation was stopped in time). `cancel` asks the operation to stop; it does only before its
// records are written, putting back what it moved or copied, so a late cancel lets it finish.
template <class Result>
struct ScreenFilesWork {
    QFuture<Result> done;
    std::function<void()> cancel;
};

}  // namespace zembra
