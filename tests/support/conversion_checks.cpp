/*
 * Builds random tagged inputs and runs each conversion path in memory, reducing every result to
 * plain bytes and messages so that two runs can be compared as strings. Every check returns ""
 * when the two sides agree, and otherwise a short text naming the first difference. ConvertPlain
 * and ConvertPipelined both go through Collect, which turns their output into a CConversionOutput
 * for OutputDifference. GroupsDifference logs ReadGroups and the ReadFields loop in one shared
 * line format. RoundTripDifference converts, writes the result back as tagged text, converts that
 * again and checks the two sets with DiffSets through SetDiffDifference.
 */
#include "tests/support/conversion_checks.h"

#include <utility>

#include "engine/conversion/groups.h"
#include "engine/conversion/join.h"
#include "engine/conversion/set_diff.h"
#include "engine/format/tagged_writer.h"
#include "tests/support/hex.h"
#include "tests/support/output_files.h"

namespace halvic::testing {

std::string RandomConversionInput(std::mt19937& random, bool wellFormed) {
    static const char* const kTags[] = {
        "@",  "@", "@", "l",      "l",       "b",    "g",
        "t",  "m", "a", "n",      "i",       "c",    "s",
        "ic", "x", "M", "manics", "manicsx", "\x01", "abcdefghijklmnopqrstuvwxyz0123456789",
        ""};
    static const char kBytes[] =
        "ab -\r\n\t\x01\x80\xff"
        "0123456789/:<>";
    // In well-formed input the last entry of kTags, the empty tag, is never picked.
    const std::size_t tagCount = sizeof kTags / sizeof kTags[0] - (wellFormed ? 1 : 0);
    // The -1 leaves out the literal's terminating NUL, and in well-formed input the -2 also leaves
    // out its last two bytes, so those can only appear when wellFormed is false.
    const std::size_t byteCount = sizeof kBytes - 1 - (wellFormed ? 2 : 0);
    // Mostly a proper start: a first tag other than "@" converts nothing.
    std::string input = random() % 10 == 0 ? "" : "<@>" + std::to_string(random() % 70000);
    // Between 0 and 199 tagged pieces follow, so an input can be only a start, or empty.
    std::size_t pieces = random() % 200;
    for (std::size_t i = 0; i < pieces; ++i) {
        const char* tag = kTags[random() % tagCount];
        input += std::string("<") + tag + ">";
        switch (random() % 8) {
            case 0:  // a long run that crosses the chunk boundary
                // Runs are 500 to 529 bytes of one digit from '1' to '3', so some fall short of
                // the 510-byte chunk and some pass it.
                input.append(500 + random() % 30, static_cast<char>('1' + random() % 3));
                break;
            case 1:  // random special bytes
                for (std::size_t n = random() % 20; n > 0; --n)
                    input.push_back(kBytes[random() % byteCount]);
                break;
            case 2:
                input += "SU" + std::to_string(random() % 1000000);
                break;
            case 3:
                // Three small numbers joined by '-', each under a different bound, such as
                // "12-3-27".
                input += std::to_string(random() % 40) + "-" + std::to_string(random() % 4) + "-" +
                         std::to_string(random() % 28);
                break;
            default:  // a text from a small pool, so that tables see repeats
                input += "text " + std::to_string(random() % 30);
                // In about one text in four, a continuation line follows after "-\r\n".
                if (random() % 4 == 0) input += "-\r\nmore";
                break;
        }
        // About one piece in three ends with a line break, so tags start both at line starts and
        // in mid-line.
        input += random() % 3 == 0 ? "\r\n" : "";
    }
    return input;
}

std::string FirstDifference(std::string_view actual, std::string_view expected) {
    // Equal strings give "", which callers use as the sign that nothing differs.
    if (actual == expected) return "";
    std::size_t at = 0;
    // When one string is a prefix of the other, `at` stops at the shorter size.
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    // The hex window starts up to 16 bytes before the difference and spans 48 bytes. For example,
    // at = 100 shows bytes 84 to 131, and at = 5 shows bytes 0 to 47. substr clamps the window at
    // the end of either string.
    std::size_t from = at < 16 ? 0 : at - 16;
    return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size()) +
           ", first difference at byte " + std::to_string(at) + ":\n  actual   " +
           Hex(actual.substr(from, 48)) + "\n  expected " + Hex(expected.substr(from, 48));
}

std::array<std::string, kTableCount> TableBytes(const CValueTables& tables) {
    std::array<std::string, kTableCount> bytes;
    for (std::size_t i = 0; i < kTableCount; ++i) {
        // Each table gets a fresh sink, so each entry holds only that table's bytes.
        CMemorySink sink;
        tables[i].WriteTable(sink);
        bytes[i] = sink.Bytes();
    }
    return bytes;
}

std::vector<std::string> WarningMessages(const std::vector<CWarning>& warnings) {
    std::vector<std::string> messages;
    for (const CWarning& warning : warnings)
        messages.push_back(warning.Message());
    return messages;
}

std::string OutputDifference(const CConversionOutput& actual, const CConversionOutput& expected) {
    // The failure messages are compared first, and a mismatch there is reported before anything
    // else.
    if (actual.m_strError != expected.m_strError) {
        return "failure \"" + actual.m_strError + "\", expected \"" + expected.m_strError + "\"";
    }
    // When both failed with the same message, Collect kept no files or warnings, so nothing else
    // is left to compare.
    if (!expected.m_strError.empty()) return "";  // a failed conversion's output is thrown away
    std::string difference = FirstDifference(actual.m_strRecords, expected.m_strRecords);
    if (!difference.empty()) return "records: " + difference;
    // Tables are checked in index order and reported by their letter, so the first table that
    // differs is the one named.
    for (std::size_t i = 0; i < kTableCount; ++i) {
        difference = FirstDifference(actual.m_tables[i], expected.m_tables[i]);
        if (!difference.empty())
            return std::string("table ") + kTableLetters[i] + ": " + difference;
    }
    // The shorter warning list is padded with "(none)", so an extra or a missing warning is
    // reported at its index.
    for (std::size_t i = 0; i < actual.m_warnings.size() || i < expected.m_warnings.size(); ++i) {
        std::string a = i < actual.m_warnings.size() ? actual.m_warnings[i] : "(none)";
        std::string e = i < expected.m_warnings.size() ? expected.m_warnings[i] : "(none)";
        if (a != e)
            return "warning " + std::to_string(i) + ": \"" + a + "\", expected \"" + e + "\"";
    }
    return "";
}

namespace {

// What a loop over the groups handed out, one line per group start, pair, group end and stop,
// each with its tag line.
class CGroupLog {
  public:
    // Holds a reference to the reader, so it must not outlive it. Add reads the reader's current
    // tag line at the moment each event arrives.
    explicit CGroupLog(const CTagFile& reader) : m_reader(reader) {}

    // ReadGroups' handler.
    void Stop(std::string_view tag) {
        // The cut and unclosed flags describe the tag just read, so they are read at once, before
        // the reader moves on.
        Add("stop <" + std::string(tag) + ">" + (m_reader.TagCut() ? " cut" : "") +
            (m_reader.TagUnclosed() ? " unclosed" : ""));
    }
    void Start(std::string_view content) { Add("start " + std::string(content)); }
    void Field(std::string_view tag, std::string_view content) {
        Add("<" + std::string(tag) + ">" + std::string(content) +
            (m_reader.TagCut() ? " cut" : ""));
    }
    // The end of a group is logged without a tag line.
    void End() { m_lines.push_back("end"); }
    // CRecord::ReadFields' rule.
    void Apply(std::string_view tag, std::string_view content, CRecord&) { Field(tag, content); }

    const std::vector<std::string>& Lines() const { return m_lines; }

  private:
    void Add(std::string line) {
        m_lines.push_back(std::move(line) + " @" + std::to_string(m_reader.TagLine()));
    }

    const CTagFile& m_reader;
    std::vector<std::string> m_lines;
};

}  // namespace

std::string GroupsDifference(std::string_view input, std::size_t blockSize, std::size_t step) {
    // Each side gets its own source and reader over the same input, so neither reader's position
    // or buffer affects the other.
    CMemorySource fastSource(input, step);
    CTagFile fast(fastSource, "fast", blockSize);
    CGroupLog fastLog(fast);
    ReadGroups(fast, fastLog);

    // The plain loop as ConvertRest drives it: each group's "@" is pushed back by the group before.
    CMemorySource plainSource(input, step);
    CTagFile plain(plainSource, "plain", blockSize);
    CGroupLog plainLog(plain);
    CRecord record;
    std::string_view tag;
    std::string_view content;
    // When ReadTag returns false, the loop ends without a stop line; a tag other than "@" logs a
    // stop and ends the loop.
    while (plain.ReadTag(tag, content)) {
        if (tag != "@") {
            plainLog.Stop(tag);
            break;
        }
        plainLog.Start(content);
        const std::int32_t number = ParseDigits(content);
        record.ReadFields(number, plain, plainLog);
        // Only the low 16 bits of the group number are kept. For example, "<@>70000" must give
        // 70000 - 65536 = 4464; RandomConversionInput draws numbers below 70000, so this wrap is
        // exercised.
        if (record.m_nNumber != static_cast<std::uint16_t>(number))
            return "ReadFields kept another number than the low 16 bits of " + std::string(content);
        plainLog.End();
    }

    const std::vector<std::string>& a = fastLog.Lines();
    const std::vector<std::string>& b = plainLog.Lines();
    // Missing lines on the shorter side show as "(none)", and both lines are cut to 80 characters
    // for the message.
    for (std::size_t i = 0; i < a.size() || i < b.size(); ++i) {
        std::string got = i < a.size() ? a[i] : "(none)";
        std::string want = i < b.size() ? b[i] : "(none)";
        if (got != want) {
            return "step " + std::to_string(i) + ": ReadGroups \"" + got.substr(0, 80) +
                   "\", ReadFields \"" + want.substr(0, 80) + "\"";
        }
    }
    return "";
}

namespace {

// Runs `convert(records, tables, warnings)` and collects what it gives.
template <class TConvert>
CConversionOutput Collect(TConvert convert) {
    // On failure, only the message is filled in. Records, tables and warnings stay empty, matching
    // OutputDifference, which does not compare them once the errors match.
    CConversionOutput output;
    CMemorySink records(1 << 10);
    CValueTables tables;
    std::vector<CWarning> warnings;
    try {
        convert(records, tables, warnings);
    } catch (const CFailure& failure) {
        output.m_strError = failure.Error().Message();
        return output;
    }
    output.m_strRecords = records.Bytes();
    output.m_tables = TableBytes(tables);
    output.m_warnings = WarningMessages(warnings);
    return output;
}

}  // namespace

CConversionOutput ConvertPlain(std::string_view input, const std::string& name,
                               std::size_t blockSize, std::size_t step) {
    // The lambda captures by reference, and the source and reader live inside it, so they are
    // destroyed when Collect's call to convert returns or throws.
    return Collect([&](CByteSink& records, CValueTables& tables, std::vector<CWarning>& warnings) {
        CMemorySource source(input, step);
        CTagFile reader(source, name, blockSize);
        ConvertTags(reader, records, tables, warnings);
    });
}

CConversionOutput ConvertPipelined(std::string_view input, std::size_t partSize, unsigned threads,
                                   std::size_t step, std::size_t largestPart,
                                   const std::string& name) {
    return Collect([&](CByteSink& records, CValueTables& tables, std::vector<CWarning>& warnings) {
        // Only the part size and the largest part are set here; other CPartSizes fields keep their
        // defaults.
        CPartSizes sizes;
        sizes.m_nPartSize = partSize;
        sizes.m_nLargestPart = largestPart;
        ConvertInParts(input, name, records, tables, warnings, sizes, threads, step);
    });
}

namespace {

// The seven files' bytes of one conversion of `input` in memory; false when it fails.
bool ConvertInMemory(std::string_view input, COutputFiles& files) {
    // Uses the source's default step and reader's default block size; warnings are collected but
    // not kept, and the set's directory is not filled in.
    CMemorySource source(input);
    CTagFile reader(source, "in.txt");
    CMemorySink sink;
    CValueTables values;
    std::vector<CWarning> warnings;
    try {
        ConvertTags(reader, sink, values, warnings);
    } catch (const CFailure&) {
        return false;
    }
    files.m_strRecords = sink.Bytes();
    files.m_tables = TableBytes(values);
    return true;
}

}  // namespace

namespace {

// Opens the set `files` in memory; the sources must outlive the reader.
void OpenInMemory(const COutputFiles& files, std::vector<CMemorySource>& sources,
                  COutputSetReader& reader) {
    // Index 0 holds the record file and index i + 1 holds table i. Pointers into `sources` are
    // taken only after every element is in place. The record file is read in steps of 97 bytes, so
    // record reads also cross step boundaries.
    sources.clear();
    sources.reserve(kOutputCount);
    sources.emplace_back(files.m_strRecords, 97);
    for (const std::string& table : files.m_tables)
        sources.emplace_back(table);
    COutputSources given;
    given.m_pRecords = &sources[0];
    for (std::size_t i = 0; i < kTableCount; ++i)
        given.m_tables[i] = &sources[i + 1];
    CError error;
    reader.Open(files.m_strDir, given, error);
}

// Counts differences, and fails on the first.
class CAnyDifference : public CSetDiffListener {
  public:
    // Each callback reports only through Note, which keeps the first report and drops the rest.
    void Added(std::uint64_t index, const CRecord&, const COutputTables&) override {
        Note("record " + std::to_string(index) + " added");
    }
    void Removed(std::uint64_t index, const CRecord&, const COutputTables&) override {
        Note("record " + std::to_string(index) + " removed");
    }
    void Changed(std::uint64_t index, const CRecord&, const COutputTables&, std::uint64_t,
                 const CRecord&, const COutputTables&, unsigned fields) override {
        Note("record " + std::to_string(index) + " changed, fields " + std::to_string(fields));
    }
    std::string m_strFirst;

  private:
    void Note(const std::string& what) {
        if (m_strFirst.empty()) m_strFirst = what;
    }
};

}  // namespace

std::string SetDiffDifference(const COutputFiles& a, const COutputFiles& b, std::size_t records) {
    std::vector<CMemorySource> aSources, bSources;
    COutputSetReader aReader(64), bReader(64);
    OpenInMemory(a, aSources, aReader);
    OpenInMemory(b, bSources, bReader);
    CAnyDifference differences;
    CSetDiffCounts counts;
    CError error;
    // A DiffSets failure is reported before any difference it may already have reported.
    if (!DiffSets(aReader, bReader, differences, counts, error)) return error.Message();
    if (!differences.m_strFirst.empty()) return differences.m_strFirst;
    // Even with no difference reported, every record must be counted as unchanged, so records that
    // the diff skipped also show up here.
    if (counts.m_nUnchanged != records) {
        return std::to_string(counts.m_nUnchanged) + " records unchanged of " +
               std::to_string(records);
    }
    return "";
}

std::string RoundTripDifference(std::string_view input) {
    COutputFiles files;
    // An input whose conversion fails has no set to round-trip, so it counts as agreeing.
    if (!ConvertInMemory(input, files)) return "";
    const COutputReadResult read = ReadOutput(files);
    if (!read.m_bOk) return "the converted files do not read back: " + read.m_error.Message();
    CMemorySink out;
    CTaggedWriter writer(read.m_tables, out, kRecordFileName);
    CError error;
    std::uint64_t index = 0;
    for (const CRecord& record : read.m_records) {
        // Indexes given to the writer start at 1, because ++index comes before the first Write.
        if (!writer.Write(record, ++index, error)) return "refused: " + error.Message();
    }
    if (!writer.Finish(error)) return "refused: " + error.Message();
    const std::string& tagged = out.Bytes();
    COutputFiles again;
    // Every failure below this point also returns the tagged text, so it can be run through the
    // converter again.
    if (!ConvertInMemory(tagged, again)) return "the tagged text fails:\n" + tagged;
    std::string difference = FirstDifference(again.m_strRecords, files.m_strRecords);
    if (!difference.empty()) return "record file: " + difference + "\n" + tagged;
    for (std::size_t i = 0; i < kTableCount; ++i) {
        difference = FirstDifference(again.m_tables[i], files.m_tables[i]);
        if (!difference.empty()) return TableFileName(i) + ": " + difference + "\n" + tagged;
    }
    // Compared with itself and with the set of its tagged text, a set shows no difference.
    difference = SetDiffDifference(files, files, read.m_records.size());
    // Comparing the set with the reconverted set runs only when the set compared with itself is
    // clean, so the message names the first failing comparison.
    if (difference.empty()) difference = SetDiffDifference(files, again, read.m_records.size());
    if (!difference.empty()) return "diff: " + difference + "\n" + tagged;
    return "";
}

}  // namespace halvic::testing
