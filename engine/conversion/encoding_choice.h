// How an input is read when its content decides (`--from auto`, the dialogs): a byte-order mark
// says as it always does; without one, an input that is valid UTF-8 and holds a character of two
// or more bytes, as editors save it without a mark, is read as UTF-8, and anything else as bytes.
// Decided before anything is converted, with what the choice changes, for a question to a person:
// a Windows-1252 text can happen to be valid UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/io/error.h"
#include "engine/text/input_encoding.h"

namespace halvic {

struct CEncodingChoice {
    EInputEncoding m_eMarked = EInputEncoding::kBytes;  // the byte-order mark's; kBytes: none
    EInputEncoding m_eChosen = EInputEncoding::kBytes;  // how the input is read
    // Without a mark: the first text holding a character of two or more bytes, as the input has
    // it (ContentAround), and its line from 1; empty when there is none.
    std::string m_strText;
    std::uint64_t m_nLine = 0;
    // The input's first bytes (a few), for a caller that asks only about a file that converts.
    std::string m_strStart;

    // Read as UTF-8 with no mark to say so: the choice to put to a person.
    bool Unmarked() const {
        return m_eMarked == EInputEncoding::kBytes && m_eChosen == EInputEncoding::kUtf8;
    }
    // The encoding to convert with, for ConvertFile's m_eFrom.
    EInputEncoding From() const {
        return m_eMarked != EInputEncoding::kBytes ? EInputEncoding::kAsMarked : m_eChosen;
    }
};

// Decides for `bytes`: the whole input when `whole`, else its first bytes (those of a stream,
// which cannot be read twice; a character cut off at their end is no fault).
CEncodingChoice ChooseEncodingOf(std::string_view bytes, bool whole);

// Decides for the file at `path`, reading it through (a file without a mark, to its end or to
// its first byte that is not UTF-8). Returns false, with `error`, when it cannot be read or is no
// regular file (a pipe, whose bytes would be gone).
bool ChooseEncodingOfFile(const std::string& path, CEncodingChoice& choice, CError& error);

// The bytes `text` (as the input has them) is stored as when read in `encoding` (kBytes or kUtf8),
// shown as a program reading Windows-1252 shows them, in UTF-8; a byte the code page leaves
// undefined, or a control, as \xHH.
std::string ShownAsStored(std::string_view text, EInputEncoding encoding);

// The question put before a file without a mark is read as UTF-8: what was found and how it is
// stored either way. `name` is the file's name as the person knows it.
std::string EncodingQuestion(const std::string& name, const CEncodingChoice& choice);

// Whether to ask a person before converting the file at `path`: when it reads as UTF-8 with no
// mark to say so, true with the question. False when there is nothing to ask: a mark, plain
// ASCII, text that is not UTF-8, or a file that cannot be read (twice) or does not begin with a
// group ("<@>"), whose conversion then says why.
bool NeedsEncodingQuestion(const std::string& path, std::string& question);

}  // namespace halvic
