#pragma once

#include "gallery/screen_id.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace zembra {

class FlowLibrary;
struct LibraryChange;

// What the user asked of flows with background work under way (a long copy or move): rather
// than holding up the window until that work ends, each action is held and run once it is done
// and followed, in the order they were asked, with the screens it names as the work left them.
// An action whose flow was removed meanwhile, and whose screens all went, is dropped. Main
// thread only.
class AfterFlowWork : public QObject {
    Q_OBJECT
public:
    // `folder`: the flow's folder now; `screens`: those it was given, as named now (none for
    // one removed meanwhile).
    using Action = std::function<void(const QString& folder, const std::vector<std::optional<ScreenID>>& screens)>;

    explicit AfterFlowWork(FlowLibrary& library, QObject* parent = nullptr);

    // Whether an action on the flow now would be held.
    bool holds(const QString& folder) const;
    // Runs `action` at once when the flow is not held, else once its work is done.
    // `evenIfGone`: held still when the flow and its screens went, for an action over more than
    // that flow; it is then given the folder the flow last had.
    void run(const QString& folder, std::vector<ScreenID> screens, Action action, bool evenIfGone = false);

private:
    struct Held {
        QString folder;
        std::vector<std::optional<ScreenID>> screens;
        Action action;
        bool evenIfGone = false;
    };

    void follow(const LibraryChange& change);
    void wait(const QString& folder);
    void runHeld(const QString& folder);

    FlowLibrary& library_;
    std::deque<Held> held_;  // in the order asked
    QSet<QString> waiting_;
};

}  // namespace zembra
