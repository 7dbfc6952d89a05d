// halvic_reorder_set: writes the set in FROM_DIR again into TO_DIR with its records in another
// order, the tables as they are, for the benchmark of diff on records out of order.
// "halvic_reorder_set FROM_DIR TO_DIR reversed|random [SEED]".
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/format/record.h"
#include "engine/format/record_format.h"
#include "engine/io/byte_stream.h"
#include "engine/set/set_reader.h"

namespace {

// Truncates or creates the file; the result is the stream's state right after the write, checked
// before the destructor closes the file.
bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace halvic;
    // argv[3] is read only when it exists, so a missing order fails the check below just like a
    // wrong one.
    const std::string order = argc > 3 ? argv[3] : "";
    if (argc < 4 || argc > 5 || (order != "reversed" && order != "random")) {
        std::fprintf(stderr, "usage: halvic_reorder_set FROM_DIR TO_DIR reversed|random [SEED]\n");
        return 2;
    }
    COutputSetReader reader;
    CError error;
    std::vector<CError> warnings;
    // The callback does nothing, and the warnings from opening are collected but never printed.
    if (!reader.Open(
            argv[1], [] {}, error, warnings)) {
        std::fprintf(stderr, "halvic_reorder_set: %s\n", error.Message().c_str());
        return 1;
    }
    std::vector<CRecord> records;
    // Every record is held in memory; Next returning false can mean the end or a fault, which
    // Failed tells apart.
    for (CRecord record; reader.Next(record);)
        records.push_back(record);
    if (reader.Failed()) {
        std::fprintf(stderr, "halvic_reorder_set: %s\n", reader.Error().Message().c_str());
        return 1;
    }
    if (order == "reversed") {
        std::reverse(records.begin(), records.end());
    } else {
        // Without SEED the engine is seeded with 1, so the same call always gives the same order.
        std::mt19937_64 random(argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1);
        std::shuffle(records.begin(), records.end(), random);
    }
    const std::string dir = argv[2];
    std::string bytes;
    {
        // The records are serialised into `bytes` through a sink with a 64 KiB buffer; Flush
        // pushes out the rest before the scope ends.
        CMemorySink sink(bytes, std::size_t{1} << 16);
        for (const CRecord& record : records)
            record.Write(sink);
        sink.Flush();
    }
    bool ok = WriteFile(dir + "/" + kRecordFileName, bytes);
    for (std::size_t i = 0; i < kTableCount; ++i) {
        std::string table;
        for (const std::string& text : reader.Tables()[i])
            table.append(text).push_back('\0');
        // Table files are numbered from 1; after the first failure, ok stays false and the &&
        // skips every later write.
        ok = ok && WriteFile(dir + "/" + OutputFileName(i + 1), table);
    }
    if (!ok) {
        std::fprintf(stderr, "halvic_reorder_set: cannot write the files in %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
