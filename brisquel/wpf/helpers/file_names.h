// Cleaning and testing file names and paths. Pure functions of their arguments: any thread.
#pragma once
#include <string>

// Every double quote, *, /, :, <, >, ? and | becomes replacement; backslashes stay.
void ReplaceInvalidFileNameChars(std::wstring& text, wchar_t replacement);
void ReplaceInvalidFileNameChars(wchar_t* text, wchar_t replacement);
// Position of the first character of text that is one of the first n characters of *?|"<>: , or -1.
int FindInvalidPathChar(const wchar_t* text, int n);
// A double quote, *, /, :, <, >, ? or | after the first character (loose: without / and :).
bool HasBadPathChars(const wchar_t* text);
bool HasBadPathCharsLoose(const wchar_t* text);
// Any of *?|"<>: anywhere.
bool HasInvalidPathChar(const wchar_t* text);
