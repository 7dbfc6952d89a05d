/*
 * Builds the texts the dialogs show and save, writes a chosen file by way of a temporary one, and
 * converts the file a person named. EncodingQuestionFor and ConvertTypedName both resolve the
 * typed name with TypedFileName against the home folder, so the question is asked about the very
 * file that is then converted.
 */
#include "app/typed_name.h"

#include <algorithm>
#include <utility>

#include "engine/conversion/convert_file.h"
#include "engine/conversion/encoding_choice.h"
#include "engine/format/field_text.h"
#include "engine/format/value_table.h"
#include "engine/io/directory.h"
#include "engine/io/typed_path.h"
#include "engine/set/output_set.h"

namespace halvic::app {

std::string HelpText(const std::string& folder) {
    std::string files = kRecordFileName;
    // Unlike the command line's help, every name here is joined by a comma.
    for (std::size_t i = 0; i < kTableCount; ++i)
        files += ", " + TableFileName(i);
    return "Halvic converts one tagged text file into a record file and six table files.\n\n"
           "Type the name of the input file (or drop the file on this window) and press OK. "
           "Halvic then writes " +
           files + " into the folder it was started in:\n" + folder +
           "\nreplacing any files of those names. Warnings about the input are shown once the "
           "files are written. If the file cannot be converted, a message says why, no file is "
           "changed, and this window opens again so that the name can be corrected.\n\n"
           "Cancel or Escape ends Halvic without converting anything.";
}

// A warning can stand for many, so totals come from CountWarnings and not from the vector's size.
// Entries counting 1, 1, 1, 1, 1000, 1 and 999 make 2,004; the five shown count 1,004, which
// leaves "and 1,000 more."
std::string WarningsText(const std::vector<CWarning>& warnings, const std::string& folder) {
    const std::uint64_t total = CountWarnings(warnings.begin(), warnings.end());
    std::string text = WithThousands(total) + (total == 1 ? " warning:\n" : " warnings:\n");
    const std::size_t shown = std::min(warnings.size(), kShownWarnings);
    for (std::size_t i = 0; i < shown; ++i)
        text += DescribedMessage(warnings[i]) + "\n";
    const std::uint64_t hidden = total - CountWarnings(warnings.begin(), warnings.begin() + shown);
    if (hidden != 0) text += "and " + WithThousands(hidden) + " more.\n";
    return text + "\nThe files were written to:\n" + folder;
}

std::string DetailsText(const std::vector<CWarning>& warnings) {
    std::string text;
    for (const CWarning& warning : warnings)
        text += DescribedMessage(warning) + "\n";
    return text;
}

bool SaveTextFile(const std::string& path, const std::string& text, std::string& message) {
    // The temporary file sits beside the target, so the rename stays within one folder. The
    // process id in its name keeps two running copies from sharing one temporary file.
    const std::string temp = path + ".tmp." + std::to_string(ProcessId());
    CError error;
    if (!WriteNewFile(temp, text, false, error) || !RenameFile(temp, path, error)) {
        CError ignored;
        if (error.m_strFile == temp) error.m_strFile = path;  // the user knows no other name
        // The temporary file is removed whichever step failed. A failure of that removal is
        // ignored, so the error reported is the first one.
        RemoveFile(temp, ignored);
        message = DescribedMessage(error);
        return false;
    }
    return true;
}

bool EncodingQuestionFor(const std::string& typed, std::string& question) {
    return NeedsEncodingQuestion(TypedFileName(typed, HomeFolder()), question);
}

CTypedNameOutcome ConvertTypedName(const std::string& typed, const std::function<void()>& onWait,
                                   CConvertProgress* progress, EReading reading) {
    CTypedNameOutcome outcome;
    const std::string name = TypedFileName(typed, HomeFolder());
    // A name that is empty once read, such as spaces alone, fails before anything on disk is
    // touched.
    if (name.empty()) {
        outcome.m_nExitCode = 1;
        outcome.m_strMessage = kNoNameMessage;
        return outcome;
    }
    CConvertOptions options;  // output into the current working directory
    // "-" then names a file, not standard input.
    options.m_bDashMeansStdin = false;
    options.m_output.m_bSync = true;
    options.m_output.m_onWait = onWait;
    options.m_pProgress = progress;
    // A person's file is read as its content says (see EncodingQuestionFor), or as they answered.
    options.m_eFrom = reading == EReading::kAsUtf8      ? EInputEncoding::kUtf8
                      : reading == EReading::kKeepBytes ? EInputEncoding::kAsMarked
                                                        : EInputEncoding::kAuto;
    // The UTF-8 warning is left out only after "Keep the bytes", the answer the person has just
    // given.
    options.m_bWarnOfUtf8 = reading != EReading::kKeepBytes;
    CConvertResult result = ConvertFile(name, options);
    if (!result.m_bOk) {
        outcome.m_nExitCode = 1;
        // A failure after cancelling is reported as cancelled, whatever error the conversion gave.
        outcome.m_strMessage = progress != nullptr && progress->m_bCancel
                                   ? kCancelledMessage
                                   : DescribedMessage(result.m_error);
    } else {
        outcome.m_warnings = std::move(result.m_warnings);
    }
    return outcome;
}

}  // namespace halvic::app
