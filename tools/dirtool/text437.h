// Texts between the directory file, which holds code page 437 bytes, and the CSV files, which
// hold UTF-8: a name keeps every letter code page 437 has, and the rest is reported.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dirtool {

// The code points of a UTF-8 text; each invalid or cut-short sequence becomes U+FFFD.
std::vector<char32_t> codePoints(std::string_view utf8);

// The UTF-8 text of directory bytes: ASCII as it is, 80h-FFh as the code page 437 glyph.
std::string utf8FromCp437(std::string_view bytes);

// `text` itself when it is valid UTF-8, otherwise its bytes read as ISO 8859-1.
std::string utf8OrLatin1(std::string_view text);

// `text` without the blanks and tabs at either end.
std::string trimmed(std::string_view text);

// The fields of a line between `separator`s, each trimmed; a line without one is one field.
std::vector<std::string> splitFields(std::string_view line, char separator);

// Characters, not bytes, of a UTF-8 text.
std::size_t characterCount(std::string_view utf8);

}  // namespace dirtool
