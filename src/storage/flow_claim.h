#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace zembra {

// A journal run's hold on the flows it changes (absolute folder paths; a folder and one inside
// it count as one), or on a whole library (its root). It is taken only while no other thread
// holds any of them, so runs on other flows go on side by side: a long copy in one flow holds
// up no change to another. A thread takes again what it holds itself (a run's own steps
// recover and renumber its flows).
class FlowClaim {
public:
    // Waits for other threads' holds on any of these folders.
    explicit FlowClaim(std::vector<QString> folders);
    ~FlowClaim();
    FlowClaim(const FlowClaim&) = delete;
    FlowClaim& operator=(const FlowClaim&) = delete;

    // Absent, without waiting, while another thread holds one of them.
    static std::unique_ptr<FlowClaim> tryTake(std::vector<QString> folders);

private:
    struct Untaken {};
    FlowClaim(std::vector<QString> folders, Untaken);
    quint64 id_ = 0;
};

}  // namespace zembra
