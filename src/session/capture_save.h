#pragma once

#include "models/capture_source.h"
#include "models/date.h"
#include "storage/flow_store.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// A capture session's staged files saved into the library as one journaled change: the files
// move from staging to fresh names in the flow folder, then the commit mark, the record and
// the index. A run cut short at any step is finished or undone at the next open, so that every
// staged file ends in the flow or back in staging, never both and never neither.
namespace zembra::CaptureSave {

// A staged still or clip, in the order it joined the session.
struct StagedFile {
    QString filename;
    Date capturedAt;
    CaptureSource source = CaptureSource::manual;
};

// The record of a new flow, but its screens.
struct NewFlow {
    QString id;
    QString name;
    std::optional<QString> application;
    std::optional<QString> categoryL1;
    std::optional<QString> deviceName;
    Date date;
    int width = 0;
    int height = 0;
};

// ".inprogress/<id>": the session's staging folder, relative to the library root.
QString stagingFolder(const QString& sessionID);

// The folder name a new flow takes: a slug of its name unique in the folder of its application
// and category. Throws when that folder can't be listed: no name is then known to be free.
QString newFlowFolder(const FlowStore& store, const NewFlow& flow);

// A failure of either is thrown with the library as it was and every staged file back in
// staging; when putting them back fails too, the change is left for the next open (or settle)
// to undo. Once the record is written the change stands: a failure of a later step throws
// ChangeWillFinishError, and the next open finishes it.
// The new flow goes into `folderName`, newFlowFolder's answer.
void asNewFlow(const FlowStore& store, const QString& sessionID, const std::vector<StagedFile>& files,
               const NewFlow& flow, const QString& folderName);
// The files go after the flow's screens; its size becomes `width` × `height` when positive.
// With a `flowId`, a record that holds another flow (or none) is refused: StaleTargetError.
void appendTo(const FlowStore& store, const QString& sessionID, const std::vector<StagedFile>& files,
              const QString& folderName, const QString& flowId, int width, int height);

// A save of the session that an earlier try left pending, once settled forwards: the flow and
// the staged names it took.
struct Settled {
    QString folderName;
    QStringList filenames;
};
// Finishes or undoes what earlier saves of the session left pending, whichever flow they were
// for; throws PendingChangeError when one can't be.
std::vector<Settled> settle(const FlowStore& store, const QString& sessionID);
// Whether a save of the session is still pending: until it is settled, its files may be on
// their way into a flow.
bool pending(const FlowStore& store, const QString& sessionID);

}  // namespace zembra::CaptureSave
