#pragma once

#include "models/app_error.h"

namespace zembra {

// A screen-file operation stopped at the user's word before its records were written; what it
// had moved or copied was put back.
class StoreCancelledError : public AppError {
public:
    StoreCancelledError() : AppError(QStringLiteral("The operation was cancelled.")) {}
};

}  // namespace zembra
