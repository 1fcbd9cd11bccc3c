/*
 * Checks two pieces of text handling used to talk to Apertium programs. A mode file's pipeline is
 * split into one argument list per program, and text that only a shell could run is refused. Text
 * sent down a stream is escaped and ended with a NUL, and text read back is unescaped.
 */
#include "platform/apertium_mode_file.h"
#include "platform/apertium_stream_text.h"

#include <gtest/gtest.h>

using namespace zembra;

TEST(ApertiumModeFile, ReadsAPipelineAsStreamingStages)
{
    // Quoted paths keep their spaces and the trailing newline is accepted. In the expected lists
    // each stage gets "-z" right after its program, "$2" leaves nothing behind, and "$1" becomes
    // "-n".
    const auto stages = ApertiumModeFile::streamingStages(
        "lt-proc '/usr/share/apertium/apertium-eng-spa/eng-spa.automorf.bin' | apertium-tagger -g $2 "
        "'/data/eng spa.prob' | lt-proc $1 \"/data/eng-spa.autogen.bin\"\n");
    ASSERT_TRUE(stages);
    const std::vector<QStringList> expected = {
        {"lt-proc", "-z", "/usr/share/apertium/apertium-eng-spa/eng-spa.automorf.bin"},
        {"apertium-tagger", "-z", "-g", "/data/eng spa.prob"},
        {"lt-proc", "-z", "-n", "/data/eng-spa.autogen.bin"},
    };
    EXPECT_EQ(*stages, expected);
}

TEST(ApertiumModeFile, RefusesWhatOnlyAShellCouldRun)
{
    // The refused cases are: empty text, a dangling or leading pipe, "||", redirection, ";",
    // command substitution, backticks, any other variable, a placeholder inside quotes, an
    // unclosed quote, "&" and a backslash escape.
    const char* refused[] = {
        "",
        "lt-proc a.bin |",
        "| lt-proc a.bin",
        "lt-proc a.bin || lt-proc b.bin",
        "lt-proc a.bin > /tmp/out",
        "lt-proc a.bin; rm -rf ~",
        "lt-proc $(cat list)",
        "lt-proc `cat list`",
        "lt-proc $HOME/a.bin",
        "lt-proc '$1'",
        "lt-proc 'unclosed",
        "lt-proc a.bin & lt-proc b.bin",
        "lt-proc a\\ b.bin",
    };
    for (const char* text : refused)
        EXPECT_FALSE(ApertiumModeFile::streamingStages(QString::fromUtf8(text))) << text;
}

TEST(ApertiumStreamText, EscapesReservedCharactersAndReadsAnswersBack)
{
    // Each reserved character gets a backslash before it, and the request ends with a newline and
    // then a NUL.
    EXPECT_EQ(ApertiumStreamText::request("a [b] <i>c</i> ^d$ @e {f} \\g"),
              QByteArray("a \\[b\\] \\<i\\>c\\<\\/i\\> \\^d\\$ \\@e \\{f\\} \\\\g\n").append('\0'));
    // A NUL inside the text would end the request early.
    EXPECT_EQ(ApertiumStreamText::request(QString("x") + QChar(0) + "y"), QByteArray("xy\n").append('\0'));

    struct Case {
        QByteArray stream;
        QString text;
    };
    // An answer loses its last newline and its escapes, "[\n]" comes back as a plain newline, and
    // the bytes are read as UTF-8.
    const Case cases[] = {
        {"Hola mundo\n", "Hola mundo"},
        {"\\<b\\>Abrir\\<\\/b\\> la casa \\[1\\]\n", "<b>Abrir</b> la casa [1]"},
        {"Hola[\n]mundo\n", "Hola\nmundo"},
        {"50 \\$ \\\\ \\@casa\n", "50 $ \\ @casa"},
        {"Se\xc3\xb1or\n", QString::fromUtf8("Se\xc3\xb1or")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ApertiumStreamText::answer(c.stream), c.text) << c.stream.toStdString();
}
