/*
 * Keeps one FlowBandFigma per flow folder, built lazily by `of`, which forwards that state's
 * signals tagged with its folder and loads it once. `release` drops only idle states, and
 * `applicationActivated` walks a snapshot of the map.
 */
#include "gallery/flow_band_figma_states.h"

namespace zembra {

FlowBandFigmaStates::FlowBandFigmaStates(FlowLibrary& library, FlowFigmaServices services, QObject* parent)
    : QObject(parent), library_(library), services_(std::move(services))
{
}

FlowBandFigma& FlowBandFigmaStates::of(const FlowSummary& flow)
{
    // A known folder reuses its state but hands it the newest summary, so the state follows
    // changes to the flow.
    if (FlowBandFigma* state = states_.value(flow.folderName)) {
        state->setFlow(flow);
        return *state;
    }
    auto* state = new FlowBandFigma(library_, flow, services_, this);
    const QString folder = flow.folderName;
    states_.insert(folder, state);
    // The folder is captured by value, so the forwarded signal names the flow the state was made
    // for.
    connect(state, &FlowBandFigma::changed, this, [this, folder] { Q_EMIT stateChanged(folder); });
    connect(state, &FlowBandFigma::picturesStale, this, [this, folder] { Q_EMIT picturesStale(folder); });
    state->load();
    return *state;
}

void FlowBandFigmaStates::release(const QString& folderName)
{
    FlowBandFigma* state = states_.value(folderName);
    if (!state || !state->idle())
        return;
    states_.remove(folderName);
    // deleteLater defers the deletion to the event loop, so a state still on the call stack is not
    // freed under it.
    state->deleteLater();
}

void FlowBandFigmaStates::applicationActivated()
{
    // A copy: linking reloads the library, which may build bands.
    const QList<FlowBandFigma*> states = states_.values();
    for (FlowBandFigma* state : states)
        state->applicationActivated();
}

}  // namespace zembra
