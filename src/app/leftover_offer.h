#pragma once

#include "session/leftover_session.h"

#include <QString>
#include <functional>

class QWidget;

namespace zembra {

class RootDialogs;

// Offers, one at a time, the capture sessions an earlier run left unfinished in the library:
// resume one, save it as a flow, discard it after asking, or leave them for later. Nothing is
// removed unasked.
namespace LeftoverOffer {

// How a leftover session is taken up.
enum class TakeUp { resume, saveAsFlow };

// The question about one leftover session.
QString message();
QString informative(const LeftoverSession& session);

// Asks about the library's leftovers at `root`, newest first, until one is taken up or the
// user says later. `takeUp` continues a session in the capture screen. Staging folders left
// empty go first, unasked: they hold nothing to offer.
void ask(RootDialogs& dialogs, QWidget* parent, const QString& root,
         const std::function<void(const QString& sessionID, TakeUp how)>& takeUp);

}  // namespace LeftoverOffer

}  // namespace zembra
