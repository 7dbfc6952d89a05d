#include "cli/command_parser.h"

#include "cli/text_encoding.h"

namespace halvic::cli {

void AddWaitOption(CLI::App& command, int& seconds, const std::string& dir) {
    command
        .add_option("--wait", seconds,
                    "Wait at most SECONDS for another conversion into " + dir +
                        " to end, then give up with status 1 (default: wait as long as it takes)")
        ->type_name("SECONDS")
        ->check(CLI::Range(0, 86400 * 365).description(""));
}

CLI::Validator ShownEncoding() {
    return CLI::Validator(
        [](std::string& value) {
            EEncoding encoding;
            if (ParseEncoding(value, encoding) && encoding != EEncoding::kUtf16)
                return std::string();
            return "takes latin1, cp1252 or utf-8, not '" + value + "'";
        },
        "");
}

}  // namespace halvic::cli
