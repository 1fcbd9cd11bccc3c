#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The pipeline of an Apertium mode file (modes/<pair>.mode), read as the programs to chain
// ourselves: no shell ever sees it.
namespace zembra::ApertiumModeFile {

// Each stage's program and arguments, set up to run for many requests: null-flush mode on
// every program ("-z"), unknown-word marks off ("$1" becomes "-n"), no tagger option ("$2").
// Absent when the text is anything but a plain pipeline of quoted or bare words.
std::optional<std::vector<QStringList>> streamingStages(const QString& text);

}  // namespace zembra::ApertiumModeFile
