#include "cli/dump_command.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <ostream>
#include <utility>
#include <vector>

#include "cli/record_lines.h"
#include "cli/set_opening.h"
#include "cli/text_encoding.h"
#include "engine/format/field_text.h"
#include "engine/format/output_reader.h"
#include "engine/format/tagged_writer.h"
#include "engine/io/directory.h"
#include "engine/set/set_reader.h"

namespace halvic::cli {

namespace {

// A field holding the delimiter, a quote or a line break is quoted, and its quotes doubled.
void AppendCsvField(std::string& line, std::string_view text, char delimiter, CDecoding& decoding,
                    CByteSink* spill) {
    const char special[] = {delimiter, '"', '\r', '\n', '\0'};
    bool quote = text.find_first_of(special) != std::string_view::npos;
    if (quote) line.push_back('"');
    // In pieces, each written on once made: a long text is never held formatted whole.
    for (std::size_t pos = 0, length = 0; pos < text.size();) {
        for (const std::size_t stop = std::min(text.size(), pos + kSpillBytes); pos < stop;
             pos += length) {
            std::uint32_t code = CharacterAt(text, pos, decoding, length);
            if (code == '"') line.push_back('"');
            AppendUtf8(line, code);
        }
        Spill(line, spill);
    }
    if (quote) line.push_back('"');
}

const char* const kCsvColumns[] = {
    "record",   "number",  "text",  "bValue", "weight", "weightCwt", "easting",
    "northing", "gridRef", "m",     "mText",  "a",      "aText",     "n",
    "nText",    "i",       "iText", "c",      "cText",  "s",         "sText"};

std::string CsvHeader(char delimiter) {
    std::string header;
    for (const char* column : kCsvColumns) {
        if (!header.empty()) header.push_back(delimiter);
        header += column;
    }
    return header + "\r\n";
}

void AppendCsv(std::string& line, const CDumpLine& d, char delimiter) {
    const CRecord& r = d.m_record;
    auto number = [&](auto value) {
        line += std::to_string(value);
        line.push_back(delimiter);
    };
    number(d.m_nIndex);
    number(r.m_nNumber);
    AppendCsvField(line, r.m_strText, delimiter, d.m_decoding, d.m_pSpill);
    line.push_back(delimiter);
    number(r.m_nBValue);
    number(r.m_nWeight);
    line += WeightInCwt(r.m_nWeight);
    line.push_back(delimiter);
    number(r.m_nEasting);
    number(r.m_nNorthing);
    std::string grid;
    if (HasGridReference(r, grid)) line += grid;
    for (std::size_t i = 0; i < kTableCount; ++i) {
        line.push_back(delimiter);
        number(r.m_tableIds[i]);
        if (d.HasText(i)) AppendCsvField(line, d.Text(i), delimiter, d.m_decoding, d.m_pSpill);
    }
    line += "\r\n";
}

// Prints the records before the fault, then the fault.
EExitCode Fail(CByteSink& out, std::ostream& err, const CError& error) {
    try {
        out.Flush();
    } catch (const CFailure& failure) {
        err << "halvic: error: " << failure.Error().Message() << '\n';
    }
    err << "halvic: error: " << error.Message() << '\n';
    return kExitFailed;
}

EExitCode Dump(const CDumpCommand& command, CByteSink& out, std::ostream& err) {
    CError error;
    // A file that is not one of the seven names no set: said as it is, not as a folder that
    // lacks the record file.
    const std::string kind = command.m_strDir.empty()          ? std::string()
                             : IsRegularFile(command.m_strDir) ? std::string("a file")
                                                               : NotRegularKind(command.m_strDir);
    if (!kind.empty() && kind != "a directory") {
        return Fail(out, err,
                    {command.m_strDir, 0,
                     kind + ", not a folder; DIR is the folder that holds the seven files, or "
                            "one of those files"});
    }
    COutputSetReader reader;
    if (!OpenSet(command.m_strDir, reader, err, error, command.m_nWaitSeconds))
        return Fail(out, err, error);
    const COutputTables& tables = reader.Tables();
    const std::string& recordFile = reader.RecordFileName();
    if (command.m_format == EDumpFormat::kCsv) {
        if (command.m_bByteOrderMark) out.Write(std::string_view("\xEF\xBB\xBF"));
        out.Write(CsvHeader(command.m_cDelimiter));
    }
    CTaggedWriter tagged(tables, out, recordFile);
    CDecoding decoding{command.m_encoding};
    std::string line;
    CRecord record;
    std::uint64_t count = 0;
    std::uint64_t shown = 0;
    // Every record is read, also after the one asked for, so that a fault anywhere is reported.
    while (reader.Next(record)) {
        ++count;
        if (command.m_nRecord != 0 && count != command.m_nRecord) continue;
        if (command.m_nNumber >= 0 && record.m_nNumber != command.m_nNumber) continue;
        ++shown;
        line.clear();
        CDumpLine dumpLine{count, record, tables, decoding, &out};
        switch (command.m_format) {
            case EDumpFormat::kText:
                AppendText(line, dumpLine);
                break;
            case EDumpFormat::kJsonl:
                AppendJson(line, dumpLine);
                break;
            case EDumpFormat::kCsv:
                AppendCsv(line, dumpLine, command.m_cDelimiter);
                break;
            case EDumpFormat::kTagged:
                // The reader gives the next record a new text anyway.
                if (!tagged.Write(std::move(record), count, error)) return Fail(out, err, error);
                break;
        }
        out.Write(line);
    }
    if (reader.Failed()) return Fail(out, err, reader.Error());
    if (command.m_format == EDumpFormat::kTagged && !tagged.Finish(error)) {
        return Fail(out, err, error);
    }
    if (command.m_nRecord > count) {
        return Fail(out, err,
                    {recordFile, 0,
                     "there is no record " + std::to_string(command.m_nRecord) +
                         ": the file holds " + Counted(count, "record", "records")});
    }
    if (command.m_nNumber >= 0 && shown == 0) {
        return Fail(out, err,
                    {recordFile, 0, "no record has number " + std::to_string(command.m_nNumber)});
    }
    out.Flush();
    WarnOfInvalidBytes(decoding, err);
    return kExitOk;
}

}  // namespace

bool ParseCsvDelimiter(std::string_view name, char& delimiter) {
    std::string lower(name);
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (lower == "tab" || lower == "\t") {
        delimiter = '\t';
    } else if (lower == "," || lower == ";") {
        delimiter = lower[0];
    } else {
        return false;
    }
    return true;
}

void CDescriptorSink::Drain(const unsigned char* data, std::size_t size) {
    WriteToFile(m_file, data, size, m_strName);
}

EExitCode RunDump(const CDumpCommand& given, CByteSink& out, std::ostream& err) {
    CDumpCommand command = given;
    command.m_strDir = SetDirectory(given.m_strDir);
    try {
        if (command.m_format == EDumpFormat::kTagged &&
            (command.m_encoding == EEncoding::kUtf8 || command.m_encoding == EEncoding::kUtf16)) {
            // Tagged text in UTF-8 or UTF-16 that a conversion reads back by its byte-order mark.
            CEncodedTextSink encoded(out, command.m_encoding == EEncoding::kUtf8
                                              ? EInputEncoding::kUtf8
                                              : EInputEncoding::kUtf16LE);
            EExitCode code = Dump(command, encoded, err);
            out.Flush();
            return code;
        }
        return Dump(command, out, err);
    } catch (const CFailure& failure) {
        // Only the output fails by throwing: a fault of the files read is a value.
        err << "halvic: error: " << failure.Error().Message() << '\n';
        return kExitFailed;
    } catch (const std::bad_alloc&) {
        // The reader reports memory that runs out while it reads; here it ran out while the
        // lines of the record file's records were made.
        return Fail(out, err, {JoinPath(command.m_strDir, kRecordFileName), 0, "out of memory"});
    }
}

}  // namespace halvic::cli
