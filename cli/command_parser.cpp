/*
 * Builds the CLI11 parts the commands share: the --wait option, and validators that check an
 * argument as a transform, rewriting a number into its plain decimal form before CLI11 converts
 * it.
 */
#include "cli/command_parser.h"

#include "cli/text_encoding.h"

namespace halvic::cli {

void AddWaitOption(CLI::App& command, int& seconds, const std::string& dir) {
    command
        .add_option("--wait", seconds,
                    "Wait at most SECONDS for another conversion into " + dir +
                        " to end, then give up with status 1 (default: wait as long as it takes)")
        ->type_name("SECONDS")
        ->transform(DecimalNumber(0, 86400 * 365));
}

bool DropLeadingZeros(std::string& value) {
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) return false;
    std::string::size_type first = value.find_first_not_of('0');
    // When every digit is zero, all but the last are erased; otherwise everything before the first
    // non-zero digit goes.
    value.erase(0, first == std::string::npos ? value.size() - 1 : first);
    return true;
}

CLI::Validator DecimalNumber(std::uint64_t min, std::uint64_t max) {
    return CLI::Validator(
        [min, max](std::string& value) {
            std::string digits = value;
            // Twenty digits or more may not fit in 64 bits; none of the limits needs them.
            if (DropLeadingZeros(digits) && digits.size() < 20) {
                // After the trim at most 19 digits remain, below 2^64, so stoull cannot overflow.
                std::uint64_t number = std::stoull(digits);
                if (number >= min && number <= max) {
                    // CLI11 goes on to convert the trimmed digits, not what was typed.
                    value = digits;
                    return std::string();
                }
            }
            return "takes a number from " + std::to_string(min) + " to " + std::to_string(max) +
                   ", not '" + value + "'";
        },
        "");
}

CLI::Validator ShownEncoding() {
    return CLI::Validator(
        [](std::string& value) {
            EEncoding encoding;
            // UTF-16 parses as an encoding but is refused here.
            if (ParseEncoding(value, encoding) && encoding != EEncoding::kUtf16)
                return std::string();
            return "takes latin1, cp1252 or utf-8, not '" + value + "'";
        },
        "");
}

}  // namespace halvic::cli
