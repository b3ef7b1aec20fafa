#pragma once

namespace corvel::iniescapes {

// What QSettings reads in a value of an INI file after a backslash, for the
// escapes of one letter or mark; 0 for any other character.
constexpr char16_t simpleEscape(char ch)
{
    switch (ch) {
    case 'a': return u'\a';
    case 'b': return u'\b';
    case 'f': return u'\f';
    case 'n': return u'\n';
    case 'r': return u'\r';
    case 't': return u'\t';
    case 'v': return u'\v';
    case '"': return u'"';
    case '?': return u'?';
    case '\'': return u'\'';
    case '\\': return u'\\';
    default: return 0;
    }
}

// The value of a hexadecimal digit of either case; -1 for any other character.
constexpr int hexValue(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

} // namespace corvel::iniescapes
