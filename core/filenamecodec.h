#pragma once
// File names are bytes on Linux, and not all of them are UTF-8 (names from old archives and
// other locales). The toolkit turns names into texts through the locale's codec; its own UTF-8
// codec replaces bytes it cannot read, so such a name can neither be listed nor reached again.
// This codec reads UTF-8 as UTF-8 and keeps every byte it cannot read as one code unit of its
// own (0xDC80 to 0xDCFF, a half of a surrogate pair that valid text never holds alone), and
// writes those code units back as the same bytes: every name survives the trip to a text and
// back unchanged, while UTF-8 names read and write exactly as before.

// Makes the codec the locale's codec of the process, when the locale's own codec is UTF-8 (the
// only one it stands in for). Call once, after the application object exists.
void installFileNameCodec();
