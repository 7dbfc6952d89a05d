/*
 * Decides whether an input without a byte-order mark reads as UTF-8, and words the question put to
 * a person when it does. CEncodingScan is used in order: Start notes a mark, which decides alone;
 * otherwise Scan takes the blocks in turn, feeding CUtf8Scan and keeping the text and line of its
 * first multibyte character; Finish gives the choice. ChooseEncodingOf runs it over bytes in
 * memory, ChooseEncodingOfFile over a regular file read in blocks.
 */
#include "engine/conversion/encoding_choice.h"

#include <algorithm>
#include <memory>

#include "engine/io/directory.h"
#include "engine/io/file.h"

namespace halvic {

namespace {

// Looks at an input a block at a time, for ChooseEncodingOf and ChooseEncodingOfFile.
class CEncodingScan {
  public:
    // Notes the byte-order mark at the start of the input, if any; false when there is one,
    // which decides.
    bool Start(std::string_view start) {
        // At most four bytes are kept; NeedsEncodingQuestion compares the first three with the
        // group tag.
        m_choice.m_strStart = start.substr(0, 4);
        std::size_t length = 0;
        m_choice.m_eMarked = ByteOrderMark(start, length);
        m_choice.m_eChosen = m_choice.m_eMarked;
        return m_choice.m_eMarked == EInputEncoding::kBytes;
    }
    // Scans the next block; false once a byte that is not UTF-8 has decided.
    bool Scan(std::string_view block) {
        const std::size_t at = m_scan.Scan(block);
        if (m_choice.m_strText.empty()) {
            // Lines are counted up to the position found, or over the whole block; once the text
            // is kept, counting stops. With 10 newlines in a first block and the character after 2
            // more in the second, its line is 13.
            const std::size_t upTo = at == SIZE_MAX ? block.size() : at;
            const auto lines =
                static_cast<std::uint64_t>(std::count(block.begin(), block.begin() + upTo, '\n'));
            if (at != SIZE_MAX) {
                m_choice.m_strText = ContentAround(block, at);
                m_choice.m_nLine = m_nLines + lines + 1;
            }
            m_nLines += lines;
        }
        return !m_scan.Invalid();
    }
    CEncodingChoice Finish(bool whole) {
        // A mark decides without the scan.
        if (m_choice.m_eMarked != EInputEncoding::kBytes) return m_choice;
        // Only bytes that are the whole input tell the scan that it has ended.
        if (whole) m_scan.Finish();
        m_choice.m_eChosen = m_scan.UnmarkedEncoding();
        return m_choice;
    }

  private:
    CUtf8Scan m_scan;
    std::uint64_t m_nLines = 0;  // before the first multibyte character, in the blocks so far
    CEncodingChoice m_choice;
};

}  // namespace

CEncodingChoice ChooseEncodingOf(std::string_view bytes, bool whole) {
    CEncodingScan scan;
    // One scan over all the bytes, skipped when a mark decided.
    if (scan.Start(bytes)) scan.Scan(bytes);
    return scan.Finish(whole);
}

bool ChooseEncodingOfFile(const std::string& path, CEncodingChoice& choice, CError& error) {
    // The file is read here and again for the conversion, which only a regular file allows.
    if (!IsRegularFile(path)) {
        error = {path, 0, "not a regular file: a pipe or a device cannot be read twice"};
        return false;
    }
    CInputFile file;
    if (!file.Open(path, error)) return false;
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    auto buffer = std::make_unique<unsigned char[]>(kBlock);
    CEncodingScan scan;
    try {
        bool first = true;
        for (;;) {
            // A block is read whole, so that the first holds all of a mark.
            std::size_t size = 0;
            // Read may return less than asked; only 0 ends the filling.
            while (size < kBlock) {
                const std::size_t n = file.Read(buffer.get() + size, kBlock - size);
                if (n == 0) break;
                size += n;
            }
            const std::string_view block(reinterpret_cast<const char*>(buffer.get()), size);
            if (first && !scan.Start(block)) break;
            first = false;
            // An empty block is the end; a false Scan means a byte that is not UTF-8 has decided.
            if (size == 0 || !scan.Scan(block)) break;
        }
    } catch (const CFailure& failure) {
        error = failure.Error();
        return false;
    }
    choice = scan.Finish(true);
    return true;
}

std::string ShownAsStored(std::string_view text, EInputEncoding encoding) {
    std::string stored(text);
    if (encoding == EInputEncoding::kUtf8) {
        // kSlack bytes beyond the input's size leave the decoder room; Finish adds what it still
        // held.
        stored.assign(text.size() + CInputDecoder::kSlack, '\0');
        CInputDecoder decoder(EInputEncoding::kUtf8, nullptr);
        auto* out = reinterpret_cast<unsigned char*>(&stored[0]);
        const std::size_t n =
            decoder.Decode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out);
        stored.resize(n + decoder.Finish(out + n));
    }
    static const char kHex[] = "0123456789ABCDEF";
    std::string shown;
    for (char ch : stored) {
        const auto byte = static_cast<unsigned char>(ch);
        const std::uint32_t code = FromWindows1252(byte);
        // Each stored byte taken as Windows-1252: control codes and 0x7F to 0x9F become \x and the
        // byte's two hex digits, the rest that character in UTF-8; a tab, byte 0x09, shows as
        // \x09.
        if (code < 0x20 || (code >= 0x7F && code < 0xA0)) {
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 15];
        } else {
            AppendUtf8(shown, code);
        }
    }
    return shown;
}

std::string EncodingQuestion(const std::string& name, const CEncodingChoice& choice) {
    return name +
           " reads as UTF-8, as Notepad and other editors save text, but no byte-order mark "
           "says so.\n\nLine " +
           std::to_string(choice.m_nLine) + " is stored\n    read as UTF-8: " +
           ShownAsStored(choice.m_strText, EInputEncoding::kUtf8) +
           "\n    keeping the bytes: " + ShownAsStored(choice.m_strText, EInputEncoding::kBytes) +
           "\n\nRead it as UTF-8 to store the characters as they were typed. Keep the bytes only "
           "if the file was written in Windows-1252 and these are the characters meant.";
}

bool NeedsEncodingQuestion(const std::string& path, std::string& question) {
    // A file that cannot be read gives no question; its error goes no further than here.
    CEncodingChoice choice;
    CError error;
    // A file that does not begin with a group gives no record whichever way it is read.
    if (path.empty() || !ChooseEncodingOfFile(path, choice, error) || !choice.Unmarked() ||
        choice.m_strStart.compare(0, 3, "<@>") != 0)
        return false;
    question = EncodingQuestion(path, choice);
    return true;
}

}  // namespace halvic
