#include "Utf.h"

std::wstring Utf8ToUtf16(std::string_view utf8) {
    std::wstring out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        auto continuation = [&](size_t k) -> unsigned {
            return i + k < utf8.size() ? static_cast<unsigned char>(utf8[i + k]) & 0x3Fu : 0u;
        };
        if (c < 0x80) {
            out.push_back(static_cast<wchar_t>(c));
            i += 1;
        } else if (c < 0xC0 || c >= 0xF0) {
            i += 1;  // a stray continuation byte, or a sequence beyond the basic plane
        } else if (c < 0xE0) {
            out.push_back(static_cast<wchar_t>(((c & 0x1Fu) << 6) | continuation(1)));
            i += 2;
        } else {
            out.push_back(static_cast<wchar_t>(((c & 0x0Fu) << 12) | (continuation(1) << 6) | continuation(2)));
            i += 3;
        }
    }
    return out;
}

void Utf16ToUtf8(std::string& out, std::wstring_view text) {
    size_t length = 0;
    for (wchar_t w : text) length += w < 0x80 ? 1 : w < 0x800 ? 2 : 3;
    out.reserve(out.size() + length);
    for (wchar_t wc : text) {
        const unsigned w = static_cast<unsigned>(wc) & 0xFFFFu;
        if (w < 0x80) {
            out.push_back(static_cast<char>(w));
        } else if (w < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (w >> 6)));
            out.push_back(static_cast<char>(0x80 | (w & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (w >> 12)));
            out.push_back(static_cast<char>(0x80 | ((w >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (w & 0x3F)));
        }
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
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if (k == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF)) return false;
        }
        i += length;
    }
    return true;
}

std::string_view Utf8Prefix(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // The first byte left out must start a sequence; while it continues one, that sequence goes too.
    size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}
