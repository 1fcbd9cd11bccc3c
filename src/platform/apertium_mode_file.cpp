/*
 * Turns the text of a mode file into one argument list per pipeline stage by scanning it character
 * by character, with no shell involved. Single and double quotes join their contents to the word
 * being built, blanks end a word and a pipe ends a stage. Any character that only a shell would
 * interpret makes the whole text fail. The "$1" and "$2" placeholders are rewritten or dropped as
 * each word closes, and "-z" goes in after every program name once all stages are complete.
 */
#include "platform/apertium_mode_file.h"

namespace zembra::ApertiumModeFile {

namespace {

// Characters that would need a shell to mean anything: redirections, lists, substitutions.
bool isShellOnly(QChar c)
{
    // The caller checks backslash separately. Quotes and '|' are missing here because the scanner
    // handles them itself.
    return QStringLiteral(";&<>`(){}*?~!#").contains(c);
}

}  // namespace

std::optional<std::vector<QStringList>> streamingStages(const QString& text)
{
    // Starts with one empty stage, so words before the first pipe have a place to go. An empty
    // text leaves this stage empty, and the final check rejects it.
    std::vector<QStringList> stages(1);
    QString word;
    bool inWord = false;
    // Closes the pending word, if there is one, into the current stage. It fails only when a '$'
    // appears in anything other than the exact words "$1" and "$2", as in "$HOME".
    auto endWord = [&]() -> bool {
        if (!inWord)
            return true;
        inWord = false;
        if (word == QLatin1String("$1"))
            stages.back().append(QStringLiteral("-n"));
        else if (word == QLatin1String("$2"))
            ;  // the tagger's ambiguity option: never wanted here
        else if (word.contains(QLatin1Char('$')))
            return false;
        else
            stages.back().append(word);
        word.clear();
        return true;
    };

    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\'')) {
            // Single-quoted text joins the bare characters around it, so ab'c d'e becomes the
            // single word "abc de".
            const qsizetype end = text.indexOf(QLatin1Char('\''), i + 1);
            if (end < 0)
                return std::nullopt;
            word += text.mid(i + 1, end - i - 1);
            // A quoted "$1" is text, not the option: keep it apart from the substitution.
            if (word.contains(QLatin1Char('$')))
                return std::nullopt;
            // Set even for '', so an empty quoted argument stays as an empty word.
            inWord = true;
            i = end;
        } else if (c == QLatin1Char('"')) {
            const qsizetype end = text.indexOf(QLatin1Char('"'), i + 1);
            if (end < 0)
                return std::nullopt;
            const QString quoted = text.mid(i + 1, end - i - 1);
            // A shell would still expand '$', '\' and '`' inside double quotes, so text that holds
            // any of them is refused instead of being read literally.
            if (quoted.contains(QLatin1Char('$')) || quoted.contains(QLatin1Char('\\'))
                || quoted.contains(QLatin1Char('`')))
                return std::nullopt;
            word += quoted;
            inWord = true;
            i = end;
        } else if (c == QLatin1Char('|')) {
            // A pipe with nothing before it fails, as in "| a". So does "a || b", whose second
            // pipe finds an empty stage.
            if (!endWord() || stages.back().isEmpty())
                return std::nullopt;
            stages.emplace_back();
        } else if (c.isSpace()) {
            if (!endWord())
                return std::nullopt;
        } else if (isShellOnly(c) || c == QLatin1Char('\\')) {
            return std::nullopt;
        } else {
            word += c;
            inWord = true;
        }
    }
    // Closes the last word, because the text need not end with a blank. A trailing pipe leaves an
    // empty last stage and fails.
    if (!endWord() || stages.back().isEmpty())
        return std::nullopt;
    // Index 1 is right after the program name, so "lt-proc -w x.bin" becomes "lt-proc -z -w
    // x.bin". Every stage is non-empty by this point.
    for (QStringList& stage : stages)
        stage.insert(1, QStringLiteral("-z"));
    return stages;
}

}  // namespace zembra::ApertiumModeFile
