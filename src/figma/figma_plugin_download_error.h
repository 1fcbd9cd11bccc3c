#pragma once

#include "models/app_error.h"

namespace zembra {

// Why the Figma plug-in could not be downloaded; the text is the alert's informative text.
class FigmaPluginDownloadError : public AppError {
public:
    enum class Kind {
        insecureAddress,   // the address, or a redirect, is not https
        httpStatus,        // the server answered with another status than 200
        transport,         // no complete answer: connection, time-out, body over the cap
        notZip,            // a 200 answer whose body is no zip archive
        damaged,           // a zip archive cut short or whose contents fail their checksums
        tooManyRedirects,
        write,             // the file could not be written at the destination
    };

    FigmaPluginDownloadError(Kind kind, QString text) : AppError(std::move(text)), kind_(kind) {}

    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

}  // namespace zembra
