// Whether a field's content is stored as it was written: the fast checks beside the decoders they
// mirror (ParseDigits, ParseWeight, ParseGridRef). They run on every field of the input: a few
// instructions each, no allocation. Only a content they refuse goes to its warning's builder
// (engine/conversion/warning_texts.h), which decodes it as the record does; a builder returns ""
// when the value stored is the value meant after all (`12 - 2 - 14`, `SU-123456`), so a strict
// check never costs a false warning.
//
// Each check is a fast twin of its warning's builder: a content it accepts is one whose builder
// gives "". Each says in a line which test and fuzz target hold that (GroupsTest.
// ValueFieldsFollowThePlainRules holds them all in the loop over the pairs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace halvic {

inline bool IsDigitByte(char ch) {
    return ch >= '0' && ch <= '9';
}

// A square letter of a grid reference: an upper-case letter other than I.
inline bool IsGridLetter(char ch) {
    return ch >= 'A' && ch <= 'Z' && ch != 'I';
}

// Twin of GridRefWarning: ValueChecksTest.GridRefPredicateAgreesWithTheDecoder; no fuzz target.
// A <g> content stored as written: empty (no grid reference), or two grid letters and six figures.
inline bool GridRefAsWritten(std::string_view content) {
    if (content.empty()) return true;
    if (content.size() != 8) return false;
    for (std::size_t i = 2; i < 8; ++i) {
        if (!IsDigitByte(content[i])) return false;
    }
    return IsGridLetter(content[0]) && IsGridLetter(content[1]);
}

// Twin of WeightWarning: ValueChecksTest.WeightPredicateAgreesWithTheDecoder; fuzz: conversion.
// A <t> content stored as written: empty (0 lb), or hundredweights, quarters and pounds in digits
// with one kind of separator (- / or :), each part 0 to 255 so that none wraps at 8 bits.
inline bool WeightAsWritten(std::string_view content) {
    const std::size_t size = content.size();
    if (size == 0) return true;
    char separator = 0;
    std::size_t i = 0;
    for (int parts = 1;; ++parts) {
        unsigned value = 0;
        const std::size_t start = i;
        for (; i < size && IsDigitByte(content[i]); ++i) {
            value = value * 10 + static_cast<unsigned>(content[i] - '0');
            if (value > 255) return false;
        }
        if (i == start) return false;
        // Two parts are stored as hundredweights and pounds, which is not always what was meant.
        if (i == size) return parts == 3;
        if (parts == 3) return false;
        const char ch = content[i];
        if (ch != '-' && ch != '/' && ch != ':') return false;
        if (separator == 0) {
            separator = ch;
        } else if (ch != separator) {
            return false;
        }
        ++i;
    }
}

// Digits alone (or nothing, the value 0) whose value is at most `largest`.
inline bool DigitsUpTo(std::string_view content, std::uint32_t largest) {
    std::uint32_t value = 0;
    for (char ch : content) {
        if (!IsDigitByte(ch)) return false;
        value = value * 10 + static_cast<std::uint32_t>(ch - '0');
        if (value > largest) return false;
    }
    return true;
}

// Twin of RecordNumberWarning: ValueChecksTest.NumberPredicatesAgree*; fuzz: conversion.
// An <@> content stored as written: digits alone, 0 to 65535 (a record number has 16 bits); an
// empty one is stored as 0, which is seldom meant.
inline bool RecordNumberAsWritten(std::string_view content) {
    return !content.empty() && DigitsUpTo(content, 65535);
}

// Twin of ByteValueWarning: ValueChecksTest.NumberPredicatesAgree*; fuzz: conversion.
// A <b> content stored as written: digits alone, 0 to 255 (the value has 8 bits).
inline bool ByteValueAsWritten(std::string_view content) {
    return DigitsUpTo(content, 255);
}

}  // namespace halvic
