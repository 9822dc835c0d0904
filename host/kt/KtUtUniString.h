#pragma once

#include <string>
#include <string_view>

// Text as a user may type it in the host's escaped character notation, turned into the
// characters it stands for (UTF-8 in, UTF-8 out): "\U+XXXX" is a UTF-16 unit in four hex
// digits (two of them in a row make a surrogate pair), "\M+NXXXX" two bytes of the East
// Asian code page N (1 Japanese, 2 Traditional Chinese, 3 Korean Wansung, 4 Korean Johab,
// 5 Simplified Chinese). An escape that stands for no character stays as typed.
std::string ktGetUniStringFromMIFCIF(std::string_view text);
