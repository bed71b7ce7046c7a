#pragma once
// The MPEG player's exception: a fixed message and a one-byte code.
#include <QString>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace imagesaver::music {

class TMPEGError : public std::runtime_error {
public:
    TMPEGError(const QString& message, std::uint8_t code)
        : std::runtime_error(message.toStdString()), ErrorCode(code)
    {
    }
    QString Message() const { return QString::fromStdString(what()); }

    std::uint8_t ErrorCode;
};

// Indexed by the code the decoder module's LastError answers.
inline const std::array<const char*, 6> MPEGErrorMessages = {
    "MPEG library not loaded", "Internal decoder error", "Incorrect mode",
    "Input stream error",      "Input stream is non-seekable", "Output device failure",
};
inline constexpr const char* kCantLoadMpegLibrary = "Can't load MPEG library";
inline constexpr const char* kCantPlayNonSpecifiedStream = "Can't play non-specified stream";
inline constexpr std::uint8_t kMpegErrorNoStreamName = 254;

// The table message for a code; codes outside the table get a generic text.
inline QString MpegErrorMessage(std::int32_t code)
{
    if (code >= 0 && code < static_cast<std::int32_t>(MPEGErrorMessages.size()))
        return QString::fromLatin1(MPEGErrorMessages[static_cast<std::size_t>(code)]);
    return QStringLiteral("Unknown decoder error %1").arg(code);
}

}  // namespace imagesaver::music
