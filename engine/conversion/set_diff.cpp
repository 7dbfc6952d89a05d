#include "engine/conversion/set_diff.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <new>
#include <utility>

#include "engine/format/field_text.h"
#include "engine/io/directory.h"

namespace halvic {

namespace {

constexpr std::size_t kNumbers = 65536;  // record numbers have 16 bits
constexpr std::uint32_t kNone = UINT32_MAX;
// How many records the new set's cursor is read on to reach a matched record before that record
// is read on its own instead, so that a record moved far ahead is not a pass over the rest. Where
// the cursor stands decides where the records that no old record matches are told.
constexpr std::uint32_t kReadAhead = 64;
// Bytes read at a time for records far apart, and for records close together; records are
// close together when they are less than kNearby bytes apart on average, where reading what lies
// between costs less than a read for each.
constexpr std::size_t kOneRecordBlock = 1024;
constexpr std::size_t kStreamBlock = std::size_t{1} << 16;
constexpr std::uint64_t kNearby = 8192;
// The bytes of records, old and new, that a window holds at the most, beside kDiffWindow records.
constexpr std::uint64_t kWindowBytes = std::uint64_t{1} << 20;

bool SameTableText(std::size_t table, std::uint16_t a, const COutputTables& aTables,
                   std::uint16_t b, const COutputTables& bTables) {
    if (a == 0 || b == 0) return a == b;
    return aTables[table][a - 1u] == bTables[table][b - 1u];
}

// The new set as the comparison reads it. The old set is taken a window at a time; the new
// records a window needs are read in file order, whatever order the numbers matched them in, so
// that a window costs at most one pass over the new record file, and most windows of records in
// the same order far less.
class CNewSide {
  public:
    CNewSide(COutputSetReader& reader, const std::vector<std::uint32_t>& oldCounts)
        : m_reader(reader), m_oldCounts(oldCounts) {}

    // Reads the whole set once: where each record begins and which matches which.
    bool Index() {
        std::vector<std::uint16_t> numbers;
        std::vector<std::uint32_t> counts(kNumbers, 0);
        CRecord record;
        for (;;) {
            std::uint64_t offset = m_reader.Offset();
            if (!m_reader.Next(record)) break;
            m_offsets.push_back(offset);
            numbers.push_back(record.m_nNumber);
            ++counts[record.m_nNumber];
        }
        if (m_reader.Failed()) return false;
        m_nEnd = m_reader.Offset();
        // The new records by number, in file order within a number: the k-th record numbered v
        // is m_byNumber[m_starts[v] + k].
        m_starts.assign(kNumbers + 1, 0);
        for (std::size_t v = 0; v < kNumbers; ++v)
            m_starts[v + 1] = m_starts[v] + counts[v];
        m_byNumber.assign(numbers.size(), 0);
        std::copy(m_starts.begin(), m_starts.end() - 1, counts.begin());
        for (std::uint32_t j = 0; j < numbers.size(); ++j)
            m_byNumber[counts[numbers[j]]++] = j;
        // A record is added when the old set has fewer of its number than its rank.
        m_added.assign(numbers.size(), false);
        for (std::size_t v = 0; v < kNumbers; ++v) {
            std::uint32_t count = m_starts[v + 1] - m_starts[v];
            for (std::uint32_t at = m_starts[v] + std::min(m_oldCounts[v], count);
                 at < m_starts[v + 1]; ++at)
                m_added[m_byNumber[at]] = true;
        }
        return true;
    }

    // The new record matched with the `rank`-th old record numbered `number` (from 0); kNone
    // when there is none.
    std::uint32_t Match(std::uint16_t number, std::uint32_t rank) const {
        std::uint32_t at = m_starts[number] + rank;
        return at < m_starts[number + 1u] ? m_byNumber[at] : kNone;
    }
    bool Added(std::uint32_t j) const { return m_added[j]; }
    std::uint32_t Size() const { return static_cast<std::uint32_t>(m_offsets.size()); }
    // The bytes of record `j` in the file.
    std::uint64_t Bytes(std::uint32_t j) const {
        return (j + 1u < Size() ? m_offsets[j + 1u] : m_nEnd) - m_offsets[j];
    }

    // Reads records `wanted` (any order, none twice) into `records`, the record wanted[k] into
    // records[k], reading the file forward only.
    bool ReadAll(const std::vector<std::uint32_t>& wanted, std::vector<CRecord>& records) {
        if (records.size() < wanted.size()) records.resize(wanted.size());
        m_sorted.resize(wanted.size());
        for (std::uint32_t k = 0; k < wanted.size(); ++k)
            m_sorted[k] = {wanted[k], k};
        std::sort(m_sorted.begin(), m_sorted.end());
        if (m_sorted.empty()) return true;
        // A large block where the records lie close together, a small one where each is a
        // read of its own anyway.
        std::uint64_t span = m_offsets[m_sorted.back().first] - m_offsets[m_sorted.front().first];
        std::size_t block = span / m_sorted.size() < kNearby ? kStreamBlock : kOneRecordBlock;
        std::uint32_t next = kNone;  // the record after the last one read
        for (const auto& [j, k] : m_sorted) {
            if (j != next && !m_reader.MoveTo(m_offsets[j], block)) return false;
            if (!m_reader.Next(records[k])) return false;
            next = j + 1;
        }
        return true;
    }

    // Reads the records from `from` to the end in order into `record` one by one, calling
    // `each(j)` after each.
    template <class TEach>
    bool ReadFrom(std::uint32_t from, CRecord& record, TEach each) {
        if (from >= Size()) return true;
        if (!m_reader.MoveTo(m_offsets[from], kStreamBlock)) return false;
        for (std::uint32_t j = from; j < Size(); ++j) {
            if (!m_reader.Next(record)) return false;
            each(j);
        }
        return true;
    }

    const COutputTables& Tables() const { return m_reader.Tables(); }

  private:
    COutputSetReader& m_reader;
    const std::vector<std::uint32_t>& m_oldCounts;
    std::vector<std::uint64_t> m_offsets;  // where each record begins
    std::uint64_t m_nEnd = 0;              // where the last one ends
    std::vector<std::uint32_t> m_starts;
    std::vector<std::uint32_t> m_byNumber;
    std::vector<bool> m_added;                                      // by record
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_sorted;  // ReadAll's wanted, sorted
};

// One old record of a window and what comes with it: the new records that the cursor passes
// before it (from m_nPassedFrom, not including m_nMatch) and the one it matches, kNone for none.
struct CWindowStep {
    std::uint32_t m_nPassedFrom = 0;
    std::uint32_t m_nPassedTo = 0;
    std::uint32_t m_nMatch = kNone;
};

}  // namespace

unsigned DifferentFields(const CRecord& a, const COutputTables& aTables, const CRecord& b,
                         const COutputTables& bTables) {
    unsigned fields = 0;
    if (a.m_strText != b.m_strText) fields |= kTextField;
    if (a.m_nBValue != b.m_nBValue) fields |= kBValueField;
    if (a.m_nWeight != b.m_nWeight) fields |= kWeightField;
    if (a.m_nEasting != b.m_nEasting) fields |= kEastingField;
    if (a.m_nNorthing != b.m_nNorthing) fields |= kNorthingField;
    for (std::size_t i = 0; i < kTableCount; ++i) {
        if (!SameTableText(i, a.m_tableIds[i], aTables, b.m_tableIds[i], bTables))
            fields |= kTableField << i;
    }
    return fields;
}

std::string DiffSummary(const CSetDiffCounts& counts) {
    return WithThousands(counts.m_nAdded) + " added, " + WithThousands(counts.m_nRemoved) +
           " removed, " + WithThousands(counts.m_nChanged) + " changed, " +
           WithThousands(counts.m_nUnchanged) + " unchanged";
}

bool DiffSets(COutputSetReader& oldSet, COutputSetReader& newSet, CSetDiffListener& listener,
              CSetDiffCounts& counts, CError& error, std::size_t window) {
    counts = CSetDiffCounts();
    auto fail = [&error](const COutputSetReader& set) {
        // A record file that ends sooner the second time was changed in place while it was read.
        error = set.Failed()
                    ? set.Error()
                    : CError{set.RecordFileName(), 0, "the file was changed while it was compared"};
        return false;
    };
    try {
        // The old set's records by number, so that a new record passed in order is known to be
        // added when the old set has fewer of its number.
        std::vector<std::uint32_t> oldCounts(kNumbers, 0);
        CRecord oldRecord;
        const std::uint64_t oldStart = oldSet.Offset();
        while (oldSet.Next(oldRecord))
            ++oldCounts[oldRecord.m_nNumber];
        if (oldSet.Failed()) return fail(oldSet);
        CNewSide newSide(newSet, oldCounts);
        if (!newSide.Index()) return fail(newSet);
        if (!oldSet.MoveTo(oldStart, kStreamBlock)) return fail(oldSet);

        // A window: old records in order, the steps that go with them and the new records those
        // need, in the order they are told (wanted[k] is read into newRecords[k]).
        std::vector<CRecord> oldRecords;
        std::vector<CWindowStep> steps;
        std::vector<std::uint32_t> wanted;
        std::vector<CRecord> newRecords;
        std::vector<std::uint32_t> oldRanks(kNumbers, 0);
        std::uint32_t cursor = 0;  // the new records before it are passed
        std::uint64_t i = 0;       // old records told
        bool more = true;
        const std::size_t limit = std::max<std::size_t>(window, 1);
        while (more) {
            steps.clear();
            wanted.clear();
            std::size_t held = 0;
            std::uint64_t bytes = 0;
            while (held < limit && bytes < kWindowBytes) {
                if (steps.size() == oldRecords.size()) oldRecords.emplace_back();
                const std::uint64_t at = oldSet.Offset();
                if (!oldSet.Next(oldRecords[steps.size()])) {
                    more = false;
                    break;
                }
                const CRecord& record = oldRecords[steps.size()];
                CWindowStep step;
                step.m_nMatch = newSide.Match(record.m_nNumber, oldRanks[record.m_nNumber]++);
                step.m_nPassedFrom = step.m_nPassedTo = cursor;
                bytes += oldSet.Offset() - at;
                if (step.m_nMatch != kNone && step.m_nMatch >= cursor &&
                    step.m_nMatch - cursor <= kReadAhead) {
                    for (std::uint32_t j = cursor; j < step.m_nMatch; ++j) {
                        if (!newSide.Added(j)) continue;
                        wanted.push_back(j);
                        bytes += newSide.Bytes(j);
                    }
                    step.m_nPassedTo = step.m_nMatch;
                    cursor = step.m_nMatch + 1;
                }
                if (step.m_nMatch != kNone) {
                    wanted.push_back(step.m_nMatch);
                    bytes += newSide.Bytes(step.m_nMatch);
                }
                steps.push_back(step);
                held = steps.size() + wanted.size();
            }
            if (oldSet.Failed()) return fail(oldSet);
            if (!newSide.ReadAll(wanted, newRecords)) return fail(newSet);

            std::size_t k = 0;  // the next of newRecords
            for (std::size_t s = 0; s < steps.size(); ++s) {
                const CWindowStep& step = steps[s];
                const CRecord& record = oldRecords[s];
                ++i;
                for (std::uint32_t j = step.m_nPassedFrom; j < step.m_nPassedTo; ++j) {
                    if (!newSide.Added(j)) continue;
                    ++counts.m_nAdded;
                    listener.Added(j + 1u, newRecords[k++], newSide.Tables());
                }
                if (step.m_nMatch == kNone) {
                    ++counts.m_nRemoved;
                    listener.Removed(i, record, oldSet.Tables());
                    continue;
                }
                const CRecord& newRecord = newRecords[k++];
                unsigned fields =
                    DifferentFields(record, oldSet.Tables(), newRecord, newSide.Tables());
                if (fields == 0) {
                    ++counts.m_nUnchanged;
                } else {
                    ++counts.m_nChanged;
                    listener.Changed(i, record, oldSet.Tables(), step.m_nMatch + 1u, newRecord,
                                     newSide.Tables(), fields);
                }
            }
        }
        // The records after the cursor, in order: those no old record matches are added.
        CRecord newRecord;
        if (!newSide.ReadFrom(cursor, newRecord, [&](std::uint32_t j) {
                if (!newSide.Added(j)) return;
                ++counts.m_nAdded;
                listener.Added(j + 1u, newRecord, newSide.Tables());
            })) {
            return fail(newSet);
        }
    } catch (const std::bad_alloc&) {
        error = {newSet.RecordFileName(), 0, "out of memory"};
        return false;
    }
    return true;
}

bool CConvertedSet::CreateSpool(CError& error) {
    std::error_code failed;
    std::filesystem::path folder = std::filesystem::temp_directory_path(failed);
    if (failed) {
        error = {"the temporary folder", 0, failed.message()};
        return false;
    }
    // A name of this process's; one another program holds already is passed over.
    static unsigned s_nSpools = 0;
    for (int attempt = 0;; ++attempt) {
        std::string path = (folder / ("halvic-" + std::to_string(ProcessId()) + "-" +
                                      std::to_string(++s_nSpools) + "." + kRecordFileName))
                               .u8string();
        if (StatusOf(path).m_kind != EFileKind::kMissing && attempt < 100) continue;
        return m_spool.Create(path, path, error, true);
    }
}

CConvertResult CConvertedSet::Convert(const std::string& path, CConvertOptions options) {
    std::array<std::unique_ptr<CMemorySink>, kOutputCount> sinks;
    m_bSpooled = false;
    m_spool.Discard();
    CConvertResult result;
    if (!CreateSpool(result.m_error)) return result;
    m_bSpooled = true;
    options.m_checkOutputs[0] = &m_spool;
    for (std::size_t i = 1; i < kOutputCount; ++i) {
        m_files[i].clear();
        sinks[i] = std::make_unique<CMemorySink>(m_files[i], std::size_t{1} << 16);
        options.m_checkOutputs[i] = sinks[i].get();
    }
    options.m_bCheckOnly = true;
    result = ConvertFile(path, options);
    if (!result.m_bOk) return result;
    try {
        m_spool.Finish(false);
    } catch (const CFailure& failure) {
        result.m_bOk = false;
        result.m_error = failure.Error();
    }
    return result;
}

void CConvertedSet::MakeEmpty() {
    m_bSpooled = false;
    for (std::string& file : m_files)
        file.clear();
}

bool CConvertedSet::Open(COutputSetReader& reader, const std::string& name, CError& error) {
    m_sources.clear();
    m_sources.reserve(kOutputCount);
    for (const std::string& file : m_files)
        m_sources.emplace_back(file);
    COutputSources sources;
    sources.m_pRecords = &m_sources[0];
    if (m_bSpooled) {
        if (!m_spoolReader.Open(m_spool.Temp(), error)) return false;
        sources.m_pRecords = &m_spoolReader;
    }
    for (std::size_t i = 0; i < kTableCount; ++i)
        sources.m_tables[i] = &m_sources[i + 1];
    return reader.Open(name, sources, error);
}

}  // namespace halvic
