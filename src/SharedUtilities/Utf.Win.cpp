// The system code page's half of the text conversions.
#include <windows.h>

#include "Utf.h"

std::string StoredTextToUtf8(std::string_view stored) {
    if (IsValidUtf8(stored)) return std::string(stored);
    const int length = static_cast<int>(stored.size());
    // The first call, with no buffer, returns the length in UTF-16 units. The second call fills a
    // buffer of exactly that size. If the conversion fails, the result is empty text.
    const int wide = MultiByteToWideChar(CP_ACP, 0, stored.data(), length, nullptr, 0);
    if (wide <= 0) return {};
    std::wstring text(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(CP_ACP, 0, stored.data(), length, text.data(), wide);
    return Utf16ToUtf8(text);
}
