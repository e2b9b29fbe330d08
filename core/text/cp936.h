// The double-byte characters of code page 936 (GBK), from a table of the
// program's own, the same on every system: the program does not depend on the
// conversions that a system or a library happens to have.
//
// The table is glibc iconv's CP936 (made by scripts/gen-cp936-table): 21,791
// pairs. Windows' own code page 936 agrees with it on every one of them and
// maps 2,149 pairs more, all to private-use characters (U+E000..U+E864): the
// user-defined areas and the places GBK leaves empty. They have no character
// here: the text box shows them as escaped bytes and writes them back as they
// were, and a private-use character is never taken for one of the box's
// escapes U+F700..U+F7FF.
#pragma once

namespace kvt7 {

// The UTF-16 code unit of the pair `lead trail`, or 0 where code page 936
// gives the pair no character of one code unit (also where `lead` is not
// 0x81..0xFE or `trail` not 0x40..0xFE).
char16_t Cp936PairToUnit(unsigned char lead, unsigned char trail);

}  // namespace kvt7
