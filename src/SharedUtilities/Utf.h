// UTF-8 <-> UTF-16 conversion. Paths and texts are UTF-8 inside the system and widened at every
// call of the operating system.
#pragma once

#include <string>
#include <string_view>

// Decodes UTF-8; a character beyond the basic plane becomes its surrogate pair, and a stray
// continuation byte is skipped.
std::wstring Utf8ToUtf16(std::string_view utf8);

// Appends the UTF-8 form of text to out: a surrogate pair is one four-byte character, and half a
// pair on its own is U+FFFD, so the result is always well-formed UTF-8.
void Utf16ToUtf8(std::string& out, std::wstring_view text);
std::string Utf16ToUtf8(std::wstring_view text);

// Whether text is well-formed UTF-8 (no stray continuation byte, no cut or overlong sequence, no
// surrogate, nothing beyond U+10FFFF).
bool IsValidUtf8(std::string_view text);

// The longest start of text of at most maxBytes bytes that cuts no UTF-8 sequence in two.
std::string_view Utf8Prefix(std::string_view text, size_t maxBytes);
// The start of text holding at most maxCharacters characters (code points: an accented letter or
// a CJK ideograph is one, however many bytes it takes).
std::string_view Utf8CharacterPrefix(std::string_view text, size_t maxCharacters);

// Text as files store it: what this system writes is UTF-8, while older files hold the system's
// code page (accented names among them). Text that is not UTF-8 is read in that code page; text
// that is, is taken as it is.
std::string StoredTextToUtf8(std::string_view stored);
