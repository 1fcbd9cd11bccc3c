#pragma once

#include "models/media_counts.h"
#include "ocr/ocr_sidecar.h"
#include "ocr/text_line.h"
#include "storage/flow_store.h"

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

// Bringing one flow's ocr.json up to date with its screens. The library's indexing pass runs
// `reconcile` twice per flow: off the main thread with the recogniser, then, when something is
// to be written, again on the main thread over the files as they are by then, taking the
// recognised lines from the first run. All writers of ocr.json thus run on the main thread.
namespace zembra::FlowIndexing {

// What the recogniser answered for one screen, and the file time it answered for.
struct Recognition {
    double stamp = 0;
    std::vector<TextLine> lines;
};
using Recognitions = std::map<QString, Recognition>;

// The indexes of one flow: search text by screen file name, and its media counts.
struct Derived {
    std::map<QString, QString> texts;
    MediaCounts counts;

    bool operator==(const Derived&) const = default;
};

struct Outcome {
    std::optional<Derived> derived;  // absent when meta.json can't be read
    OCRSidecar sidecar;              // version 2, with the entries after reconciling
    bool changed = false;            // the sidecar differs from the file
    Recognitions recognised;         // the lists the recogniser answered, by file name
    std::vector<QString> unanswered; // stills that need recognising but got no answer
};

// Asked for a still that has no entry stamped with its file time: the image's path, its file
// name and stamp. Absent leaves the screen as it is.
using Recognise =
    std::function<std::optional<std::vector<TextLine>>(const QString& path, const QString& filename, double stamp)>;

// Reads meta.json and ocr.json and works out the flow's sidecar; writes nothing.
Outcome reconcile(const FlowStore& store, const QString& folderName, const Recognise& recognise);

// A recogniser that answers only from earlier recognitions whose stamp still matches.
Recognise replay(const Recognitions& recognitions);
// Answers nothing: reconciling with it finds the stills that need recognising (`unanswered`)
// without recognising any.
Recognise probe();

// Writes the sidecar through the store's record writer; false when it could not be written.
bool write(const FlowStore& store, const QString& folderName, const OCRSidecar& sidecar);

}  // namespace zembra::FlowIndexing
