/*
 * Hand-written conversions between UTF-8 and UTF-16, plus checks and cuts on UTF-8 byte strings,
 * with no shared state. Utf8ToUtf16 is lenient: it decodes by the lead byte alone and never fails.
 * IsValidUtf8 is the strict test that StoredTextToUtf8 relies on to choose between UTF-8 and the
 * code page. Utf16ToUtf8 turns a lone surrogate into U+FFFD, so what it produces passes that test.
 * The two prefix functions cut only where a byte starts a sequence, counting either characters or
 * bytes.
 */
#include "Utf.h"

std::wstring Utf8ToUtf16(std::string_view utf8) {
    std::wstring out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // A continuation byte past the end reads as 0, and its top bits are not checked. A cut or
        // damaged sequence therefore still yields one character instead of stopping the decode.
        auto continuation = [&](size_t k) -> unsigned {
            return i + k < utf8.size() ? static_cast<unsigned char>(utf8[i + k]) & 0x3Fu : 0u;
        };
        if (c < 0x80) {
            out.push_back(static_cast<wchar_t>(c));
            i += 1;
        } else if (c < 0xC0 || c >= 0xF8) {
            i += 1;  // a stray continuation byte, or no lead byte at all
        } else if (c < 0xE0) {
            // For example, "é" is C3 A9, which gives (0x03 << 6) | 0x29 = 0xE9.
            out.push_back(static_cast<wchar_t>(((c & 0x1Fu) << 6) | continuation(1)));
            // The full sequence length is skipped even when it runs past the end, and the loop's
            // test then ends the loop.
            i += 2;
        } else if (c < 0xF0) {
            out.push_back(static_cast<wchar_t>(((c & 0x0Fu) << 12) | (continuation(1) << 6) | continuation(2)));
            i += 3;
        } else {
            // Beyond the basic plane: a surrogate pair.
            const unsigned point = ((c & 0x07u) << 18) | (continuation(1) << 12) | (continuation(2) << 6) | continuation(3);
            // A four-byte lead can encode values up to 0x1FFFFF. Values outside the supplementary
            // range, including overlong forms of smaller code points, are dropped without output.
            if (point >= 0x10000 && point <= 0x10FFFF) {
                // For example, U+1F600 minus 0x10000 is 0xF600. Shifting right by 10 gives 0x3D,
                // so the high half is D83D. The low 10 bits are 0x200, so the low half is DE00.
                out.push_back(static_cast<wchar_t>(0xD800 + ((point - 0x10000) >> 10)));
                out.push_back(static_cast<wchar_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
            }
            i += 4;
        }
    }
    return out;
}

void Utf16ToUtf8(std::string& out, std::wstring_view text) {
    // The reserve covers the worst case of 3 bytes per UTF-16 unit, since a pair of units becomes
    // only 4 bytes.
    out.reserve(out.size() + text.size() * 3);
    const auto put = [&out](unsigned point) {
        if (point < 0x80) {
            out.push_back(static_cast<char>(point));
        } else if (point < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (point >> 6)));
            out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else if (point < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (point >> 12)));
            out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (point >> 18)));
            out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        }
    };
    constexpr unsigned kReplacement = 0xFFFD;
    for (size_t i = 0; i < text.size(); ++i) {
        // The mask keeps each unit to 16 bits, whatever the width of wchar_t.
        const unsigned w = static_cast<unsigned>(text[i]) & 0xFFFFu;
        if (w >= 0xD800 && w <= 0xDBFF && i + 1 < text.size()) {
            const unsigned low = static_cast<unsigned>(text[i + 1]) & 0xFFFFu;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                put(0x10000 + ((w - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // A half of a pair without its other half is no character: UTF-8 cannot carry it.
        put(w >= 0xD800 && w <= 0xDFFF ? kReplacement : w);
    }
}

std::string Utf16ToUtf8(std::wstring_view text) {
    std::string out;
    Utf16ToUtf8(out, text);
    return out;
}

bool IsValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        // These are the default limits for the second byte. Some lead bytes below narrow them, and
        // every later byte must lie between 0x80 and 0xBF.
        unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
        if (c < 0x80) length = 1;
        else if (c >= 0xC2 && c <= 0xDF) length = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;   // overlong
            if (c == 0xED) high = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;   // overlong
            if (c == 0xF4) high = 0x8F;  // beyond U+10FFFF
        } else {
            return false;
        }
        // A sequence cut off by the end of the text fails.
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if (k == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF)) return false;
        }
        i += length;
    }
    return true;
}

std::string_view Utf8CharacterPrefix(std::string_view text, size_t maxCharacters) {
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Every byte but a continuation byte starts a character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        // The test runs when the character after the limit starts, so the cut falls just before it
        // and the continuation bytes of the last kept character stay. For example, with "aéb" (61
        // C3 A9 62) and a limit of 2, i reaches 3 with 2 counted, and "aé" is returned.
        if (characters == maxCharacters) return text.substr(0, i);
        ++characters;
    }
    return text;
}

std::string_view Utf8Prefix(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // The first byte left out must start a sequence; while it continues one, that sequence goes too.
    size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}
