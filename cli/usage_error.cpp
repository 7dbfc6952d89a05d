/*
 * Turns a command-line parse failure into one sentence in halvic's own words, naming the command,
 * or halvic when there is none. UsageErrorMessage first sorts the leftover words into unknown
 * options and stray operands and answers those. It then matches the parser's message against a
 * list of patterns and rewords the first that fits, else shows the message as it stands. Listed
 * joins words into prose, WindowsStyleHint adds the right form of an option written with a slash,
 * and QuoteInArgumentMessage explains an argument holding a double quote.
 */
#include "cli/usage_error.h"

#include <algorithm>
#include <cctype>
#include <regex>

#include "engine/format/field_text.h"

namespace halvic::cli {

namespace {

// Joins the words with commas and puts `last` before the final one. {"a", "b", "c"} with "or"
// gives "a, b or c", two words give "a or b", one stands alone and none gives "".
std::string Listed(const std::vector<std::string>& words, const char* last) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i != 0) text += i + 1 == words.size() ? std::string(" ") + last + " " : ", ";
        text += words[i];
    }
    return text;
}

// What to add when one of `words` is written as a Windows program writes an option ("/o",
// "/Output:DIR"): a path on other systems, and no option on any. Names the option of `command`
// that it stands for, as it is written; nothing when no option has the name.
std::string WindowsStyleHint(const std::vector<std::string>& words, const CLI::App* command) {
    if (command == nullptr) return "";
    for (const std::string& word : words) {
        if (word.size() < 2 || word[0] != '/') continue;
        // The name lies between the slash and the first ':' or '='. With neither, npos - 1 takes
        // the rest: "/Output:DIR" gives "Output" and "/o" gives "o".
        std::string name = word.substr(1, word.find_first_of(":=") - 1);
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name == "?") name = "help";  // Windows programs' way of asking for help
        for (const CLI::Option* option : command->get_options()) {
            const std::vector<std::string>& shorts = option->get_snames();
            const std::vector<std::string>& longs = option->get_lnames();
            const bool isLong = std::find(longs.begin(), longs.end(), name) != longs.end();
            // Only an option with the name among its short or long names counts, and the first
            // word that matches one gives the hint.
            if (!isLong && std::find(shorts.begin(), shorts.end(), name) == shorts.end()) continue;
            // The name typed, or the shortest of the option's long names.
            std::string written = name;
            // A short name typed is shown beside a long form, the option's shortest long name. For
            // "/o" on an option -o,--output-dir with type name TEXT, the hint reads "-o TEXT or
            // --output-dir TEXT".
            if (!isLong && !longs.empty()) {
                written = *std::min_element(
                    longs.begin(), longs.end(),
                    [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
            }
            const std::string value =
                option->get_type_name().empty() ? "" : " " + option->get_type_name();
            std::string forms = "--" + written + value;
            if (!shorts.empty()) forms = "-" + shorts.front() + value + " or " + forms;
            return "; options are written " + forms + " on every system";
        }
    }
    return "";
}

}  // namespace

std::string UsageErrorMessage(const CLI::ParseError& error, const std::string& command,
                              const std::vector<std::string>& operands,
                              const std::vector<std::string>& extras, const CLI::App* commandApp) {
    // With no command parsed the messages speak of halvic.
    const std::string who = command.empty() ? "halvic" : command;
    const std::string operand = command == "convert" ? "INPUT" : "DIR";
    std::vector<std::string> options;
    // Extras that start with '-' and are longer than a lone "-" count as options. All other extras
    // join the operands as words.
    std::vector<std::string> words = operands;
    for (const std::string& extra : extras)
        (extra.size() > 1 && extra[0] == '-' ? options : words).push_back(extra);
    // An unknown option comes first: the words after it may be meant as its value.
    if (!options.empty()) {
        return who + " has no option" + (options.size() == 1 ? " " : "s ") + Listed(options, "or");
    }
    if (command == "diff" && (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr ||
                              dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr)) {
        // Words {"a", "b", "c"} give "3: a b c", and no words give "none".
        std::string got = words.empty() ? "none" : WithThousands(words.size()) + ":";
        for (const std::string& word : words)
            got += " " + word;
        return "diff takes OLD and NEW, and got " + got + WindowsStyleHint(words, commandApp);
    }
    // A command that missed its operand. With no command this falls through to the pattern
    // matching below.
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr && words.empty() &&
        !command.empty()) {
        return command + " takes one " + operand + ", and got none";
    }
    if (!words.empty() && dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
        // With no command, the first stray word is what stood where a command should.
        if (command.empty()) return "halvic takes a command first, not " + words.front();
        std::string got;
        for (const std::string& word : words)
            got += " " + word;
        return command + " takes one " + operand + ", and got " + WithThousands(words.size()) +
               ":" + got + WindowsStyleHint(words, commandApp);
    }
    // The parser's message is matched whole against each pattern in turn, and the first that
    // matches is reworded.
    const std::string message = error.what();
    std::smatch match;
    static const std::regex kMissing(R"((\S+): \d+ required (\S+) missing)");
    static const std::regex kTwice(R"((\S+): At Most \d+ required but received (\d+))");
    static const std::regex kNotIn(R"((\S+): (.*) not in \{(.*)\})");
    static const std::regex kRange(R"((\S+): Value (.*) not in range (\S+) to (\S+))");
    static const std::regex kExcludes(R"((\S+) excludes (\S+))");
    static const std::regex kNeeds(R"((\S+) requires (\S+))");
    static const std::regex kFlagValue(R"((\S+) was given a disallowed flag override)");
    if (std::regex_match(message, match, kMissing)) {
        return who + " " + match[1].str() + " needs its " + match[2].str();
    }
    if (std::regex_match(message, match, kTwice)) {
        return who + " " + match[1].str() + " is given " + match[2].str() +
               " times, and takes one value";
    }
    // For example, "--n: Value 0 not in range 1 to 9" under convert gives "convert --n takes a
    // number from 1 to 9, not '0'".
    if (std::regex_match(message, match, kRange)) {
        return who + " " + match[1].str() + " takes a number from " + match[3].str() + " to " +
               match[4].str() + ", not '" + match[2].str() + "'";
    }
    if (std::regex_match(message, match, kNotIn)) {
        std::vector<std::string> choices;
        std::string all = match[3].str();
        // Splits the braces' contents at each comma, keeping any spaces, and the last piece runs
        // to the end: "a,b" gives "a" and "b".
        for (std::string::size_type start = 0;;) {
            std::string::size_type comma = all.find(',', start);
            choices.push_back(all.substr(start, comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        return who + " " + match[1].str() + " takes " + Listed(choices, "or") + ", not '" +
               match[2].str() + "'";
    }
    if (std::regex_match(message, match, kFlagValue))
        return who + " --" + match[1].str() + " takes no value";
    if (std::regex_match(message, match, kNeeds))
        return who + " " + match[1].str() + " works only with " + match[2].str();
    if (std::regex_match(message, match, kExcludes)) {
        return who + " takes " + match[1].str() + " or " + match[2].str() + ", not both";
    }
    // An option's own check, worded as the ones above: "--from: takes bytes, ..., not 'x'".
    static const std::regex kTakes(R"((\S+): (takes .*))");
    if (std::regex_match(message, match, kTakes))
        return who + " " + match[1].str() + " " + match[2].str();
    // The option checks of halvic's own ("--record: records are numbered from 1").
    return who + " " + message;
}

std::string QuoteInArgumentMessage(const std::string& arg) {
    // The name is the argument up to its first double quote.
    const std::string name = arg.substr(0, arg.find('"'));
    // A drive's root needs its backslash, and a name without a space no quotes.
    std::string written = name.size() == 2 && name[1] == ':'    ? name + "\\"
                          : name.find(' ') == std::string::npos ? name
                                                                : '"' + name + '"';
    // For example, an argument C:\My Files" gives the name C:\My Files, written in quotes for its
    // space, with no ", and what follows," since only the quote follows. D:" gives D:\.
    return arg + ": no name holds a double quote; probably \"" + name +
           "\\\" was typed, where the backslash before the closing quote keeps the quote" +
           (arg.size() > name.size() + 1 ? ", and what follows," : "") +
           " in the argument: leave out that backslash (" + written + ")";
}

}  // namespace halvic::cli
