// The text rules the sources share on large replies: line breaks and piece removal, checked against
// plain one-character-at-a-time forms of the same rules on many random texts.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "online/online_text.h"

namespace {

std::wstring PlainCrLf(const std::wstring& text) {
    std::wstring out;
    for (wchar_t c : text) {
        if (c == L'\r') continue;
        if (c == L'\n') out += L'\r';
        out += c;
    }
    return out;
}

std::wstring PlainRemove(const std::wstring& text, const std::wstring& piece) {
    std::wstring out;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, piece.size(), piece) == 0 && text.size() - i >= piece.size()) {
            i += piece.size();
            continue;
        }
        out += text[i++];
    }
    return out;
}

std::wstring RandomText(std::mt19937& rng, const std::wstring& alphabet, size_t most) {
    std::wstring s(rng() % (most + 1), L' ');
    for (wchar_t& c : s) c = alphabet[rng() % alphabet.size()];
    return s;
}

// Shorter, as long, longer within the string's storage and longer than it: every way the text can go.
TEST(OnlineText, CrLfLinesMatchThePlainRule) {
    std::mt19937 rng(13);
    for (int round = 0; round < 3000; round++) {
        std::wstring text = RandomText(rng, L"\r\n\r\nab", round % 2 ? 70 : 9);
        std::wstring want = PlainCrLf(text);
        std::wstring got = text;
        if (round % 3 == 0) got.reserve(text.size() + rng() % 8);
        MakeCrLfLines(got);
        ASSERT_EQ(want, got) << round;
        ASSERT_EQ(want, CrLfLines(text)) << round;
    }
    std::wstring big(300000, L'x');
    for (size_t i = 0; i < big.size(); i += 7) big[i] = i % 3 ? L'\n' : L'\r';
    std::wstring got = big;
    MakeCrLfLines(got);
    EXPECT_EQ(PlainCrLf(big), got);
}

// Removal reads the text once from the left: a piece that only forms once another is gone stays.
TEST(OnlineText, RemoveAllMatchesThePlainRule) {
    EXPECT_EQ(L"</p>", [] { std::wstring t = L"<<p>/p>"; RemoveAll(t, L"<p>"); return t; }());
    EXPECT_EQ(L"a", [] { std::wstring t = L"aaa"; RemoveAll(t, L"aa"); return t; }());
    EXPECT_EQ(L"x<p", [] { std::wstring t = L"<p>x<p"; RemoveAll(t, L"<p>"); return t; }());
    std::mt19937 rng(7);
    const wchar_t* pieces[] = {L"<p>", L"[br]", L"<", L"aa", L"<!--f0-->"};
    for (int round = 0; round < 3000; round++) {
        std::wstring piece = pieces[round % 5];
        std::wstring text = RandomText(rng, L"<p>[br]a!-f0", round % 2 ? 120 : 12);
        if (round % 4 == 0) text += piece;
        std::wstring got = text;
        RemoveAll(got, piece.c_str());
        ASSERT_EQ(PlainRemove(text, piece), got) << round;
    }
}

}  // namespace
