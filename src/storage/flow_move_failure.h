#pragma once

#include <QString>

namespace zembra {

class FlowStore;

// A failed move of a flow's folder, told as the user knows the flow: by its name and the folder
// that holds it now. The failing step's own file may lie in the folder the flow was on its way
// to, which the rollback took away again.
namespace FlowMoveFailure {

// Rethrows the failure being handled. A file error is told again by `flowName` and the folder
// `from` (a folder name) once the flow is back there, or by the folder `to` it was moving to
// while it is still there: the library's next open puts it back. Anything else goes on as it
// is, as does a file error while the flow is in neither.
[[noreturn]] void rethrow(const FlowStore& store, const QString& flowName, const QString& from,
                          const QString& to = QString());
// Rethrows a failure to make (or list) the folder the flow was to go into, before anything
// moved. That folder is the user's own and may be held by something in the way: a file error is
// told by `flowName` in `from`, then by its own text, which names it.
[[noreturn]] void rethrowUnmoved(const FlowStore& store, const QString& flowName, const QString& from);

}  // namespace FlowMoveFailure
}  // namespace zembra
