/*
 * Returns main's code, or ends the process at once while recognition threads won't settle.
 */
#include "app/program_end.h"

#include "ocr/recognition_threads.h"

#include <cstdio>
#include <unistd.h>

namespace zembra {

int endProgram(int code)
{
    if (RecognitionThreads::settle())
        return code;
    std::fflush(nullptr);
    ::_exit(code);
}

}  // namespace zembra
