// Text shaped by the user's locale: digit grouping and Chinese script conversion.
#pragma once
#include <string>

// The user's thousands separator (an apostrophe when none is set) every three characters from the right.
void InsertThousandsSeparators(std::wstring& digits);
bool ToTraditionalChinese(std::wstring& out, const std::wstring& text);
bool ToSimplifiedChinese(std::wstring& out, const std::wstring& text);
