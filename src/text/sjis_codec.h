// The code page 932 converter under sjis.cpp: sjis_iconv.cpp (the C
// library's iconv) natively, sjis_table.cpp (cp932_table.h) in the browser,
// whose C library lacks the code page. Each also defines sjis::FromUtf8.
#pragma once

namespace sjis {

// Stores the code point of every double-byte character in
// cells[(lead - 0x80) * 256 + trail]; the other cells stay as they are.
void FillDoubleBytes(char32_t* cells);

}  // namespace sjis
