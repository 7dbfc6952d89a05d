/*
 * Compares two sets and prints what differs. Each side is either a directory opened as a set or
 * tagged text converted into memory first, and both end up as a COutputSetReader. ShowDiff drives
 * DiffSets with a CDiffPrinter as its listener. The printer builds each added, removed or changed
 * record into a reusable line as text or JSONL and writes it at once, then writes the summary from
 * the counts. Faults in reading or converting come back as values and are reported on `err`;
 * faults in the output are thrown as CFailure. RunDiff turns all of these into an exit code.
 */
#include "cli/diff_command.h"

#include <filesystem>
#include <new>
#include <ostream>
#include <vector>

#include "cli/record_lines.h"
#include "cli/set_opening.h"
#include "engine/format/field_text.h"

namespace halvic::cli {

namespace {

// Appended as UTF-8 bytes directly, never passed through the chosen decoding.
const char* const kArrow = " \xE2\x86\x92 ";  // " → "

// A point as dump shows it after its easting and northing: its grid reference, "no grid
// reference" for 0, 0, nothing outside the letter grid.
std::string PointText(const CRecord& r) {
    std::string grid;
    // Tested before GridReference, so a zero point is never reported as outside the grid.
    if (r.m_nEasting == 0 && r.m_nNorthing == 0) return "no grid reference";
    return GridReference(r.m_nEasting, r.m_nNorthing, grid) ? grid : "outside the grid";
}

// Pounds first, then WeightInCwt's text for the same value in brackets.
std::string WeightText(std::uint16_t pounds) {
    return std::to_string(pounds) + " lb (" + WeightInCwt(pounds) + ")";
}

// Prints each difference as it is found.
class CDiffPrinter : public CSetDiffListener {
  public:
    // One CDecoding serves every line this printer makes, and ShowDiff hands it to
    // WarnOfInvalidBytes once the comparison ends.
    CDiffPrinter(const CDiffShow& show, CByteSink& out)
        : m_show(show), m_out(out), m_decoding{show.m_encoding} {}

    void Added(std::uint64_t index, const CRecord& record, const COutputTables& tables) override {
        Whole("added", '+', index, record, tables);
    }
    void Removed(std::uint64_t index, const CRecord& record, const COutputTables& tables) override {
        Whole("removed", '-', index, record, tables);
    }
    void Changed(std::uint64_t oldIndex, const CRecord& a, const COutputTables& aTables,
                 std::uint64_t newIndex, const CRecord& b, const COutputTables& bTables,
                 unsigned fields) override {
        // Quiet suppresses only the lines; DiffSets still fills the counts, so the summary is
        // still correct.
        if (m_show.m_bQuiet) return;
        m_line.clear();
        if (m_show.m_format == EDiffFormat::kJsonl) {
            ChangedJson(oldIndex, a, aTables, newIndex, b, bTables, fields);
        } else {
            ChangedText(oldIndex, a, aTables, newIndex, b, bTables, fields);
        }
        m_out.Write(m_line);
    }

    void Summary(const CSetDiffCounts& counts) {
        // Written even when quiet, since quiet means only the summary; for example
        // {"summary":{"added":1,"removed":0,"changed":2,"unchanged":5}}.
        if (m_show.m_format == EDiffFormat::kJsonl) {
            m_out.Write("{\"summary\":{\"added\":" + std::to_string(counts.m_nAdded) +
                        ",\"removed\":" + std::to_string(counts.m_nRemoved) +
                        ",\"changed\":" + std::to_string(counts.m_nChanged) +
                        ",\"unchanged\":" + std::to_string(counts.m_nUnchanged) + "}}\n");
        } else {
            m_out.Write(DiffSummary(counts) + "\n");
        }
    }
    const CDecoding& Decoding() const { return m_decoding; }

  private:
    // A record added or removed, whole, as dump shows it.
    void Whole(const char* change, char sign, std::uint64_t index, const CRecord& record,
               const COutputTables& tables) {
        if (m_show.m_bQuiet) return;
        m_line.clear();
        // Built the same way dump builds a record, so an added or removed record reads exactly as
        // in dump.
        CDumpLine line{index, record, tables, m_decoding};
        if (m_show.m_format == EDiffFormat::kJsonl) {
            std::string json;
            AppendJson(json, line);
            // The dump's object with the kind of change first.
            m_line = std::string("{\"change\":\"") + change + "\"," + json.substr(1);
        } else {
            m_line.push_back(sign);
            m_line.push_back(' ');
            AppendText(m_line, line);
        }
        m_out.Write(m_line);
    }

    void TableText(std::size_t table, std::uint16_t id, const COutputTables& tables) {
        // Id 0 means the record has no entry in that table; other ids count from 1, so id 3 shows
        // tables[table][2].
        if (id == 0) {
            m_line += "none";
        } else {
            AppendEscaped(m_line, tables[table][id - 1u], m_decoding);
        }
    }

    void ChangedText(std::uint64_t oldIndex, const CRecord& a, const COutputTables& aTables,
                     std::uint64_t newIndex, const CRecord& b, const COutputTables& bTables,
                     unsigned fields) {
        // The position in the new set is added only when it differs, for example "~ record 4 → 5:
        // number 12". Records are matched by number, so a's number is shown for both.
        m_line = "~ record " + std::to_string(oldIndex);
        if (newIndex != oldIndex) m_line += kArrow + std::to_string(newIndex);
        m_line += ": number " + std::to_string(a.m_nNumber);
        if (fields & kTextField) {
            m_line += ", text ";
            AppendEscaped(m_line, a.m_strText, m_decoding);
            m_line += kArrow;
            AppendEscaped(m_line, b.m_strText, m_decoding);
        }
        if (fields & kBValueField) {
            m_line +=
                ", bValue " + std::to_string(a.m_nBValue) + kArrow + std::to_string(b.m_nBValue);
        }
        if (fields & kWeightField)
            m_line += ", weight " + WeightText(a.m_nWeight) + kArrow + WeightText(b.m_nWeight);
        if (fields & kEastingField) {
            m_line +=
                ", easting " + std::to_string(a.m_nEasting) + kArrow + std::to_string(b.m_nEasting);
        }
        if (fields & kNorthingField) {
            m_line += ", northing " + std::to_string(a.m_nNorthing) + kArrow +
                      std::to_string(b.m_nNorthing);
        }
        // Printed once, after the coordinates, when either one changed.
        if (fields & (kEastingField | kNorthingField))
            m_line += " (" + PointText(a) + kArrow + PointText(b) + ")";
        for (std::size_t i = 0; i < kTableCount; ++i) {
            // Each table has its own bit, kTableField shifted left by the table's position, and
            // its own letter in kTableLetters.
            if (!(fields & (kTableField << i))) continue;
            m_line += ", ";
            m_line.push_back(kTableLetters[i]);
            m_line.push_back(' ');
            TableText(i, a.m_tableIds[i], aTables);
            m_line += kArrow;
            TableText(i, b.m_tableIds[i], bTables);
        }
        m_line.push_back('\n');
    }

    // "name":[old,new]
    void JsonPair(const char* name, const std::string& a, const std::string& b) {
        // Starts with a comma because the object is already open. `a` and `b` are already JSON
        // values: numbers, quoted strings or null.
        m_line += std::string(",\"") + name + "\":[" + a + "," + b + "]";
    }
    std::string JsonText(std::string_view text) {
        std::string json;
        AppendJsonString(json, text, m_decoding);
        return json;
    }
    std::string JsonTableText(std::size_t table, std::uint16_t id, const COutputTables& tables) {
        return id == 0 ? "null" : JsonText(tables[table][id - 1u]);
    }
    static std::string JsonGrid(const CRecord& r) {
        std::string grid;
        // Static because it needs no decoding: the grid reference is appended between quotes as it
        // is.
        return HasGridReference(r, grid) ? "\"" + grid + "\"" : "null";
    }

    void ChangedJson(std::uint64_t oldIndex, const CRecord& a, const COutputTables& aTables,
                     std::uint64_t newIndex, const CRecord& b, const COutputTables& bTables,
                     unsigned fields) {
        // Unlike the text form, both positions are always written, even when they are equal.
        m_line = "{\"change\":\"changed\",\"oldRecord\":" + std::to_string(oldIndex) +
                 ",\"newRecord\":" + std::to_string(newIndex) +
                 ",\"number\":" + std::to_string(a.m_nNumber);
        if (fields & kTextField) JsonPair("text", JsonText(a.m_strText), JsonText(b.m_strText));
        if (fields & kBValueField)
            JsonPair("bValue", std::to_string(a.m_nBValue), std::to_string(b.m_nBValue));
        if (fields & kWeightField) {
            JsonPair("weight", std::to_string(a.m_nWeight), std::to_string(b.m_nWeight));
            // Sent as strings, since WeightInCwt returns text and not a number.
            JsonPair("weightCwt", "\"" + WeightInCwt(a.m_nWeight) + "\"",
                     "\"" + WeightInCwt(b.m_nWeight) + "\"");
        }
        if (fields & kEastingField)
            JsonPair("easting", std::to_string(a.m_nEasting), std::to_string(b.m_nEasting));
        if (fields & kNorthingField)
            JsonPair("northing", std::to_string(a.m_nNorthing), std::to_string(b.m_nNorthing));
        if (fields & (kEastingField | kNorthingField))
            JsonPair("gridRef", JsonGrid(a), JsonGrid(b));
        for (std::size_t i = 0; i < kTableCount; ++i) {
            if (!(fields & (kTableField << i))) continue;
            // The table's letter followed by "Text", NUL-terminated so it can be passed as the
            // field name.
            const char name[] = {kTableLetters[i], 'T', 'e', 'x', 't', '\0'};
            JsonPair(name, JsonTableText(i, a.m_tableIds[i], aTables),
                     JsonTableText(i, b.m_tableIds[i], bTables));
        }
        m_line += "}\n";
    }

    // A reference: the CDiffShow given must outlive the printer.
    const CDiffShow& m_show;
    CByteSink& m_out;
    CDecoding m_decoding;
    std::string m_line;
};

// One side of a comparison: a set's directory, or tagged text converted into memory.
struct CDiffSide {
    // Used only for tagged text. Members are destroyed in reverse order of declaration, so the
    // reader goes before the converted set it may have been opened on.
    CConvertedSet m_converted;
    COutputSetReader m_reader;
};

bool OpenSide(const std::string& operand, const CDiffShow& show, CDiffSide& side,
              std::ostream& err) {
    // A file other than the seven (or a link to one) is tagged text; a directory, one of the
    // seven and a name that is missing are a set, which says what is missing.
    std::error_code ignored;
    const std::filesystem::path path = std::filesystem::u8path(operand);
    // If an error leaves existence unknown, the name is treated as a set, and OpenSet then reports
    // what is missing.
    bool tagged = operand == "-" || (std::filesystem::exists(path, ignored) &&
                                     !std::filesystem::is_directory(path, ignored) &&
                                     SetDirectory(operand) == operand);
    CError error;
    if (!tagged) {
        // SetDirectory turns one of the seven files into its directory; OpenSet reports its own
        // warnings on `err` and leaves the fault in `error`.
        if (OpenSet(SetDirectory(operand), side.m_reader, err, error)) return true;
        err << "halvic: error: " << error.Message() << '\n';
        return false;
    }
    CConvertOptions options;
    // Lets "-" read standard input; the parser ensures only one side can be "-".
    options.m_bDashMeansStdin = true;
    options.m_bNoOutputDir = true;
    CConvertResult result = side.m_converted.Convert(operand, options);
    // Quiet silences conversion warnings but not errors.
    if (!show.m_bQuiet) {
        for (const CWarning& warning : result.m_warnings)
            err << "halvic: warning: " << DescribedMessage(warning) << '\n';
    }
    // Short-circuits: if the conversion failed, Open is never called and result.m_error is
    // reported; otherwise the error reported is Open's.
    if (!result.m_bOk || !side.m_converted.Open(side.m_reader, operand, error)) {
        err << "halvic: error: " << DescribedMessage(result.m_bOk ? error : result.m_error) << '\n';
        return false;
    }
    return true;
}

}  // namespace

bool ShowDiff(COutputSetReader& oldSet, COutputSetReader& newSet, const CDiffShow& show,
              CByteSink& out, std::ostream& err, CSetDiffCounts& counts) {
    // The printer only borrows `show` and `out`, so it lives only for this one comparison.
    CDiffPrinter printer(show, out);
    CError error;
    bool ok = DiffSets(oldSet, newSet, printer, counts, error);
    // The summary is written only after a complete comparison.
    if (ok) printer.Summary(counts);
    // Flushed on both paths, so the differences found before a fault reach `out` before the error
    // appears on `err`.
    out.Flush();
    if (!ok) {
        err << "halvic: error: " << error.Message() << '\n';
        return false;
    }
    // Invalid bytes are reported only after a comparison that finished.
    WarnOfInvalidBytes(printer.Decoding(), err);
    return true;
}

EExitCode RunDiff(const CDiffCommand& command, CByteSink& out, std::ostream& err) {
    try {
        CDiffSide oldSide, newSide;
        // Old is opened before new, so a fault in the old side is reported and new is never read.
        if (!OpenSide(command.m_strOld, command.m_show, oldSide, err)) return kExitTrouble;
        if (!OpenSide(command.m_strNew, command.m_show, newSide, err)) return kExitTrouble;
        CSetDiffCounts counts;
        if (!ShowDiff(oldSide.m_reader, newSide.m_reader, command.m_show, out, err, counts))
            return kExitTrouble;
        // Differ() on the counts selects between the two success codes; the trouble code is kept
        // for faults.
        return counts.Differ() ? kExitDiffers : kExitOk;
    } catch (const CFailure& failure) {
        // Only the output fails by throwing: a fault of a set is a value.
        err << "halvic: error: " << failure.Error().Message() << '\n';
        return kExitTrouble;
    } catch (const std::bad_alloc&) {
        err << "halvic: error: out of memory\n";
        return kExitTrouble;
    }
}

}  // namespace halvic::cli
