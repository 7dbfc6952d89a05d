/*
 * Builds seeded, repeatable tagged text for benchmarks. The constructor first fills six pools of
 * distinct short texts. AppendRecord then writes "<@>" records whose lines take free text, grid
 * references, weights, counts and picks from those pools. Everything draws on one splitmix64
 * stream kept in m_nState, so pool building and record writing share it: changing any draw,
 * including the order of draws, changes every later byte for a given seed. GenerateInput appends
 * records until the requested size is reached.
 */
#include "engine/text/input_generator.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace halvic::bench {

namespace {

constexpr std::string_view kWords[] = {
    "oak",      "chest",         "with",         "iron",        "bands",       "found",
    "in",       "the",           "vestry",       "lid",         "repaired",    "brass",
    "lectern",  "form",          "of",           "an",          "eagle",       "bell",
    "cast",     "cracked",       "second",       "recast",      "font",        "cover",
    "carved",   "and",           "painted",      "seventeenth", "century",     "pulpit",
    "panelled", "screen",        "chancel",      "nave",        "aisle",       "tower",
    "window",   "glass",         "stained",      "medieval",    "Victorian",   "restored",
    "by",       "churchwardens", "inscribed",    "dated",       "initials",    "maker",
    "unknown",  "silver",        "chalice",      "paten",       "flagon",      "pewter",
    "alms",     "dish",          "monument",     "tablet",      "marble",      "alabaster",
    "effigy",   "knight",        "lady",         "kneeling",    "figures",     "children",
    "shield",   "arms",          "crest",        "helm",        "hatchment",   "board",
    "painted",  "royal",         "commandments", "creed",       "benefaction", "coffer",
    "dug-out",  "bier",          "clock",        "mechanism",   "frame",       "ropes",
    "ringing",  "chamber",       "south",        "north",       "east",        "west",
    "wall",     "porch",         "door",         "hinges",      "strap",       "lock",
    "key",      "oak-grained",   "poor",         "box",         "table",       "rails",
    "turned",   "balusters",     "communion",    "chair",       "stool",       "bench",
    "ends",     "poppyheads",    "linenfold",    "fragments",   "reset",       "moved",
    "from",     "former",        "church",       "chapel",      "1611",        "1720",
    "c.1480",   "late",          "early",        "mid",         "good",        "fair",
    "worn",     "damaged",       "incomplete",   "see",         "also",        "notes",
    "plan",
};

constexpr std::string_view kNameParts[] = {
    "Ash",   "Bar",  "Brad",  "Brom", "Chil",  "Coln", "Dun", "East", "Elm",  "Fen",
    "Ford",  "Gold", "Ham",   "Hart", "Kings", "Lang", "Lit", "Long", "Mar",  "Mel",
    "Mid",   "New",  "North", "Old",  "Over",  "Pen",  "Red", "Ris",  "Sand", "Shep",
    "South", "Stan", "Stow",  "Sut",  "Thorn", "Up",   "Wal", "West", "Whit", "Wick",
    "Win",   "Wood", "Wor",   "Yar",  "Ab",    "Ald",  "Bin", "Cal",  "Dray", "Ever",
};

constexpr std::string_view kNameEnds[] = {
    "bury",  "borough", "bridge", "by",      "caster", "cester",  "combe", "cote",  "dale", "den",
    "don",   "field",   "ford",   "gate",    "ham",    "hampton", "hill",  "hurst", "ing",  "leigh",
    "ley",   "low",     "mere",   "minster", "moor",   "mouth",   "ness",  "over",  "port", "stead",
    "stock", "stoke",   "stone",  "stow",    "thorpe", "ton",     "well",  "wick",  "with", "worth",
};

constexpr std::string_view kQualifiers[] = {
    "St Mary", "St Peter", "St Andrew",   "St Michael", "All Saints",  "Holy Trinity",
    "St John", "St James", "St Nicholas", "St Giles",   "St Margaret", "Christ Church",
    "Survey",  "Visit",    "Report",      "Faculty",    "Terrier",     "Inventory",
};

// The letters a grid reference of the mainland starts with.
constexpr std::string_view kGridFirst = "HNOST";
// The second letter is any capital except 'I': 25 letters.
constexpr std::string_view kGridSecond = "ABCDEFGHJKLMNOPQRSTUVWXYZ";
// '-' fills four of the six entries, so about two weights in three use it.
constexpr char kWeightSeparators[] = {'-', '-', '-', '-', '/', ':'};

// The element count of a built-in array, known at compile time.
template <typename T, std::size_t N>
constexpr std::size_t Count(const T (&)[N]) {
    return N;
}

}  // namespace

// Materials, dedications, places, items, conditions and sources: from a few hundred to tens of
// thousands of distinct texts, well below the 65535 a table holds.
const std::array<std::size_t, 6> CInputGenerator::kPoolSizes = {250, 4000, 40000, 1500, 300, 12000};

// The seed is scrambled into the starting state; seed 0 starts at state 1.
CInputGenerator::CInputGenerator(std::uint64_t seed) : m_nState(seed * 0x9E3779B97F4A7C15ULL + 1) {
    for (std::size_t table = 0; table < m_pools.size(); ++table) {
        std::vector<std::string>& pool = m_pools[table];
        std::unordered_set<std::string> seen;
        while (pool.size() < kPoolSizes[table]) {
            std::string text;
            switch (table) {
                case 0:  // material: one or two words
                case 3:  // item
                case 4:  // condition
                    text = kWords[Below(Count(kWords))];
                    // Clearing bit 0x20 turns a lowercase ASCII letter into its capital: "oak"
                    // becomes "Oak".
                    text[0] = static_cast<char>(text[0] & ~0x20);
                    // The word list has fewer distinct words than the smallest of these pools
                    // holds (250), so past 60 texts every text takes two words and the loop keeps
                    // finding new ones.
                    if (seen.size() >= 60 || Chance(50)) {
                        text += ' ';
                        text += kWords[Below(Count(kWords))];
                    }
                    if (seen.size() >= 8000) text += " " + std::to_string(Below(100));
                    break;
                case 1:  // dedication
                    // The index is below 6 + Below(6), so from 0 to 10 and skewed low; for
                    // example, an inner draw of 3 limits it to 0..8. Only dedications are picked,
                    // never the sources from 12 on.
                    text = std::string(kQualifiers[Below(6 + Below(6))]) + ", ";
                    [[fallthrough]];
                case 2:  // place
                    text += std::string(kNameParts[Below(Count(kNameParts))]) +
                            std::string(kNameEnds[Below(Count(kNameEnds))]);
                    // One name gives at most 50 × 40 = 2000 places, far fewer than the 40000
                    // wanted, so past 1500 texts every text takes a second name.
                    if (seen.size() >= 1500 || Chance(30)) {
                        text += ' ';
                        text += kNameParts[Below(Count(kNameParts))];
                        text += kNameEnds[Below(Count(kNameEnds))];
                    }
                    if (seen.size() >= 20000) text += " " + std::to_string(1 + Below(9));
                    break;
                default:  // source: a kind and a year, sometimes a page
                    text = std::string(kQualifiers[12 + Below(6)]) + " " +
                           std::to_string(1850 + Below(170));
                    // Six kinds × 170 years allow only 1020 texts, so past 500 texts a page number
                    // is added to keep new ones coming.
                    if (seen.size() >= 500) text += ", p. " + std::to_string(1 + Below(400));
                    break;
            }
            // A repeated text is dropped but its draws are still spent. Each pool thus holds
            // distinct texts in the order they were first drawn.
            if (seen.insert(text).second) pool.push_back(std::move(text));
        }
    }
}

std::uint64_t CInputGenerator::Next() {
    // splitmix64
    std::uint64_t z = (m_nState += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

void CInputGenerator::AppendFreeText(std::string& out) {
    // Mostly a few lines; now and then a long description that spans several reading chunks.
    std::size_t length = Chance(2) ? 600 + Below(1400) : 40 + Below(320);
    // column is the width of the current line. A line is wrapped when the next word would take it
    // past 64.
    std::size_t column = 0;
    std::size_t written = 0;
    bool first = true;
    // written adds each word plus one separator whatever was actually appended, so the text can
    // run a word and a few separator bytes past length.
    while (written < length) {
        std::string_view word = kWords[Below(Count(kWords))];
        if (!first && column + 1 + word.size() > 64) {
            // Wrapped as a typist would: a long word is split at the line end with a hyphen.
            if (word.size() >= 6 && Chance(20)) {
                // The cut falls between 2 and size − 3. For "chancel" (7 letters) it is 2, 3 or 4;
                // with 3, "cha-" ends the line and "ncel" starts the next with column 4.
                std::size_t cut = 2 + Below(word.size() - 4);
                out += ' ';
                out.append(word.substr(0, cut));
                out += "-\r\n";
                out.append(word.substr(cut));
                column = word.size() - cut;
            } else {
                out += "\r\n";
                out.append(word);
                column = word.size();
            }
        } else {
            // About one word in twelve follows a comma.
            if (!first) out += Chance(8) ? ", " : " ";
            out.append(word);
            column += word.size() + 1;
        }
        written += word.size() + 1;
        first = false;
    }
    out += Chance(60) ? "." : "";
}

void CInputGenerator::AppendGridRef(std::string& out) {
    out += kGridFirst[Below(kGridFirst.size())];
    out += kGridSecond[Below(kGridSecond.size())];
    // Most references carry six digits, the rest four.
    std::size_t digits = Chance(95) ? 6 : 4;
    for (std::size_t i = 0; i < digits; ++i)
        out += static_cast<char>('0' + Below(10));
}

void CInputGenerator::AppendWeight(std::string& out) {
    char separator = kWeightSeparators[Below(Count(kWeightSeparators))];
    out += std::to_string(Below(40));
    out += separator;
    // A weight has three numbers, 15% of the time two, all joined by the same separator: "12-3-27"
    // or "12/27".
    if (Chance(85)) {
        out += std::to_string(Below(4));
        out += separator;
    }
    out += std::to_string(Below(28));
}

void CInputGenerator::AppendRecord(std::string& out) {
    out += "<@>";
    // The pre-increment numbers records from 1, continuing across calls.
    out += std::to_string(++m_nRecord);
    out += "\r\n";
    if (Chance(98)) {
        out += "<l>";
        std::size_t start = out.size();
        AppendFreeText(out);
        // Only the free text is measured, from just after "<l>" to before its closing CR LF, inner
        // line breaks included.
        m_nLargestContent = std::max(m_nLargestContent, out.size() - start);
        out += "\r\n";
    }
    if (Chance(85)) {
        out += "<g>";
        AppendGridRef(out);
        out += "\r\n";
    }
    if (Chance(70)) {
        out += "<t>";
        AppendWeight(out);
        out += "\r\n";
    }
    if (Chance(50)) {
        out += "<b>";
        out += std::to_string(1 + Below(20));
        out += "\r\n";
    }
    // Each table's line appears in that share of records, its letter taken from "manics" by the
    // same index.
    static constexpr unsigned kTablePercent[6] = {80, 60, 85, 90, 50, 70};
    static constexpr char kTableLetters[] = "manics";
    for (std::size_t table = 0; table < m_pools.size(); ++table) {
        if (!Chance(kTablePercent[table])) continue;
        // Skewed towards the front of the pool: common texts recur, rare ones still appear.
        const std::vector<std::string>& pool = m_pools[table];
        // The top 53 bits make u uniform in [0, 1). u² stays below 1, so the index is always
        // inside the pool. Half the picks land in its first quarter: u = 0.5 gives index 1000 of
        // 4000.
        std::uint64_t r = Next() >> 11;
        double u = static_cast<double>(r) / static_cast<double>(1ULL << 53);
        auto index = static_cast<std::size_t>(u * u * static_cast<double>(pool.size()));
        out += '<';
        out += kTableLetters[table];
        out += '>';
        out += pool[index];
        out += "\r\n";
    }
}

std::string GenerateInput(std::uint64_t seed, std::size_t bytes) {
    CInputGenerator generator(seed);
    std::string out;
    // The extra 4096 bytes leave room for the last record, which may end past `bytes`.
    out.reserve(bytes + 4096);
    // Only whole records are appended, so the result is at least `bytes` long and ends with a CR
    // LF.
    while (out.size() < bytes)
        generator.AppendRecord(out);
    return out;
}

}  // namespace halvic::bench
