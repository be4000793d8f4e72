// The encodings text is held in, and the one byte of DOS text that ends it:
// a leaf that the host, the writer and the messages name without the
// converter behind them.
#pragma once

enum class TextEncoding { cp932, utf8 };

// The end mark of a DOS text file: DOS stopped reading a text at it, and so
// does the program; an output that holds one near its end is an original log.
inline constexpr char CTRL_Z = 0x1A;
