#pragma once

#include "gallery/flow_band_figma.h"

#include <QHash>
#include <QObject>

namespace zembra {

// The Figma state of every flow whose band was built in one library section, by folder name.
// Kept while the section is shown, so a band scrolled away and back finds its note, sync
// and export chip as they were. Main thread only.
class FlowBandFigmaStates : public QObject {
    Q_OBJECT
public:
    FlowBandFigmaStates(FlowLibrary& library, FlowFigmaServices services, QObject* parent = nullptr);

    bool available() const { return services_.available(); }
    // Made on first use, which also looks for an archive left in the folder.
    FlowBandFigma& of(const FlowSummary& flow);
    FlowBandFigma* find(const QString& folderName) const { return states_.value(folderName); }
    // The flow's band left the view: an idle state goes, so a long scroll keeps few.
    void release(const QString& folderName);
    // The application came to the front: every built band gets its turn.
    void applicationActivated();

Q_SIGNALS:
    void stateChanged(const QString& folderName);
    void picturesStale(const QString& folderName);

private:
    FlowLibrary& library_;
    FlowFigmaServices services_;
    QHash<QString, FlowBandFigma*> states_;
};

}  // namespace zembra
