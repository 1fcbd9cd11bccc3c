#pragma once

#include "models/media_counts.h"
#include "ocr/ocr_sidecar.h"
#include "ocr/recognised_text.h"
#include "ocr/text_line.h"
#include "platform/text_recognizer.h"
#include "storage/file_identity.h"
#include "storage/flow_store.h"

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

// Bringing one flow's ocr.json up to date with its screens. The library's indexing pass runs
// `reconcile` twice per flow: off the main thread to find the stills that need recognising,
// which are then recognised side by side, and, when something is to be written, again on the
// main thread over the files as they are by then, taking the recognised lines of the files
// found there. All writers of ocr.json thus run on the main thread.
namespace zembra::FlowIndexing {

// The lines recognised in stills, by the file they were read from: a result follows its file
// through renames and is never taken for another file that got its name.
using Recognitions = std::map<FileIdentity, std::vector<TextLine>>;

// The lines of one still and the file they were read from.
using Recognition = RecognisedText;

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
    std::vector<QString> unanswered; // stills that need recognising but got no answer
};

// Asked for a still that has no entry stamped with its file time: the image's path, its file
// name and what the name stands for now. Absent leaves the screen as it is.
using Recognise = std::function<std::optional<std::vector<TextLine>>(const QString& path, const QString& filename,
                                                                     const FileIdentity& identity)>;

// Reads meta.json and ocr.json and works out the flow's sidecar; writes nothing.
Outcome reconcile(const FlowStore& store, const QString& folderName, const Recognise& recognise);

// A recogniser that answers only from earlier recognitions of the very file now at the name.
Recognise replay(const Recognitions& recognitions);
// Answers nothing: reconciling with it finds the stills that need recognising (`unanswered`)
// without recognising any.
Recognise probe();

// Recognises one still of the flow, reading the file once and taking the identity of what
// was read; absent when the name leaves the flow, the file can't be read, the recogniser
// had no result or `cancelled` came to hold. Any thread.
std::optional<Recognition> recognizeStill(const FlowStore& store, const QString& folderName, const QString& filename,
                                          const TextRecognizer& recognizer,
                                          const TextRecognizer::Cancelled& cancelled = {});

// Writes the sidecar through the store's record writer; false when it could not be written.
bool write(const FlowStore& store, const QString& folderName, const OCRSidecar& sidecar);

}  // namespace zembra::FlowIndexing
