// The command line: any arguments choose one of the five modes, and the
// window number follows the strict integer rule. The rule is checked against
// std::from_chars for decimal and hexadecimal text.
#include "fuzz_input.h"
#include "settings/settings_file.h"
#include "startup/command_line.h"
#include "startup/program_options.h"

#include <charconv>
#include <limits>

namespace {

// The strict rule written out plainly, for comparison.
std::optional<std::int32_t> Reference(const QString& text)
{
    const QByteArray latin = text.toLatin1();
    if (QString::fromLatin1(latin) != text)
        return std::nullopt;  // non-Latin-1 characters never make a number
    const char* p = latin.constData();
    const char* end = p + latin.size();
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    if (p == end)
        return std::nullopt;
    int base = 10;
    if (*p == '$' || *p == 'x' || *p == 'X') {
        base = 16;
        ++p;
    } else if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    if (p == end)
        return std::nullopt;
    if (base == 16) {
        if (*p == '+' || *p == '-')
            return std::nullopt;
        std::uint32_t value = 0;
        const auto [rest, ec] = std::from_chars(p, end, value, 16);
        if (ec != std::errc() || rest != end)
            return std::nullopt;
        return static_cast<std::int32_t>(value);
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (p == end || *p == '+' || *p == '-')
        return std::nullopt;
    std::int64_t value = 0;
    const auto [rest, ec] = std::from_chars(p, end, value, 10);
    if (ec != std::errc() || rest != end)
        return std::nullopt;
    value = negative ? -value : value;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace imagesaver::startup;
    if (size > 4096)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QStringList arguments;
    for (const QByteArray& part : bytes.split('\0'))
        arguments.append(QString::fromUtf8(part));
    if (size == 0)
        arguments.clear();

    for (const QString& argument : std::as_const(arguments))
        FUZZ_CHECK(imagesaver::settings::ParseStrictInt32(argument) == Reference(argument));

    // The options in front: an error always says something, and what is left
    // for the modes is the input's own arguments in their order ("/s" when
    // only settings for one run were given).
    const TProgramOptions options = ParseProgramOptions(arguments);
    FUZZ_CHECK((options.Action == TProgramAction::Error) == !options.Error.isEmpty());
    if (options.Action == TProgramAction::Run && options.ModeArguments != QStringList{QStringLiteral("/s")}) {
        qsizetype next = 0;
        for (const QString& left : options.ModeArguments) {
            while (next < arguments.size() && arguments.at(next) != left)
                ++next;
            FUZZ_CHECK(next < arguments.size());
            ++next;
        }
    }

    const TCommandLine line = ParseCommandLine(arguments);
    FUZZ_CHECK(line.Mode >= TRunMode::Settings && line.Mode <= TRunMode::PasswordChange);
    if (line.Mode == TRunMode::Preview || line.Mode == TRunMode::PasswordChange)
        FUZZ_CHECK(line.HostWindow == ParseWindowArgument(arguments[1]));
    else
        FUZZ_CHECK(line.HostWindow == 0);
    return 0;
}
