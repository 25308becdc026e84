// Charset names and HTML entity names of XmlDocument, each looked up through buckets chosen by the sum of the
// lower-cased name's units (155 and 130 buckets), so a lookup compares only a few names.
#include <cstdlib>
#include <cwchar>
#include <vector>

#include "text/string_utils.h"
#include "text/xml_document.h"
#include "text/xml_scanner.h"

namespace {

// Turns charset names into code page numbers and replaces character references in text, both
// through constant name tables. On first use each table is spread over hash buckets, and a lookup
// walks one bucket and compares the names in it without regard to ASCII case. Decoding runs from
// DecodeEntities through AppendDecoded, which makes room in the output string, to
// DecodeReferences, which rewrites the units and asks EntityValue for named references. What
// cannot be resolved stays in the text as written. The bucket tables are the only shared state and
// do not change once built.
struct NamedValue {
    const wchar_t* name;
    // A code page in kCharsets, a code point in kEntities. No row holds 0, which lets EntityValue
    // use 0 for "nothing found".
    int value;
};

// Several names may share one number. The match is on the whole name with nothing trimmed, so
// "cp1256 " with its trailing space needs a row of its own. If two rows differed only in case, the
// earlier one would win, because CharsetToCodePage returns the first match in a bucket.
const NamedValue kCharsets[] = {
    {L"cp154", 154}, {L"csptcp154", 154}, {L"cyrillic-asian", 154}, {L"pt154", 154}, {L"ptcp154", 154},
    {L"codepage437", 437}, {L"cp437", 437}, {L"cspc8", 437}, {L"cspc8codepage437", 437}, {L"ibm437", 437},
    {L"cp500", 500}, {L"csibm500", 500}, {L"ebcdic-cp-be", 500}, {L"ebcdic-cp-ch", 500}, {L"asmo-708", 708},
    {L"dos-720", 720}, {L"cp737", 737}, {L"ibm737", 737}, {L"cp775", 775}, {L"cspc775baltic", 775},
    {L"ibm775", 775}, {L"cp850", 850}, {L"cspc850multilingual", 850}, {L"ibm850", 850}, {L"cp852", 852},
    {L"cspcp852", 852}, {L"ibm852", 852}, {L"cp853", 853}, {L"cp855", 855}, {L"csibm855", 855},
    {L"ibm855", 855}, {L"cp857", 857}, {L"csibm857", 857}, {L"ibm857", 857}, {L"ccsid00858", 858},
    {L"cp00858", 858}, {L"cp858", 858}, {L"ibm00858", 858}, {L"pc-multilingual-850+euro", 858}, {L"cp860", 860},
    {L"csibm860", 860}, {L"ibm860", 860}, {L"cp-is", 861}, {L"cp861", 861}, {L"csibm861", 861},
    {L"ibm861", 861}, {L"cp862", 862}, {L"cspc862latinhebrew", 862}, {L"dos-862", 862}, {L"ibm862", 862},
    {L"cp863", 863}, {L"csibm863", 863}, {L"ibm863", 863}, {L"cp864", 864}, {L"csibm864", 864},
    {L"ibm864", 864}, {L"cp865", 865}, {L"csibm865", 865}, {L"ibm865", 865}, {L"cp866", 866},
    {L"csibm866", 866}, {L"ibm866", 866}, {L"cp-gr", 869}, {L"cp869", 869}, {L"csibm869", 869},
    {L"ibm869", 869}, {L"cp874", 874}, {L"dos-874", 874}, {L"iso-8859-11", 874}, {L"tis-620", 874},
    {L"windows-874", 874}, {L"cp932", 932}, {L"csshiftjis", 932}, {L"cswindows31j", 932}, {L"ms932", 932},
    {L"ms_kanji", 932}, {L"shifft_jis", 932}, {L"shifft_jis-ms", 932}, {L"shift-jis", 932}, {L"shift_jis", 932},
    {L"sjis", 932}, {L"sjis-ms", 932}, {L"sjis-open", 932}, {L"sjis-win", 932}, {L"windows-31j", 932},
    {L"windows-932", 932}, {L"x-ms-cp932", 932}, {L"x-sjis", 932}, {L"chinese", 936}, {L"cn-gb", 936},
    {L"cp936", 936}, {L"csgb2312", 936}, {L"csgb231280", 936}, {L"csiso58gb231280", 936}, {L"gb2312", 936},
    {L"gb2312-80", 936}, {L"gb231280", 936}, {L"gb_2312-80", 936}, {L"gbk", 936}, {L"iso-ir-58", 936},
    {L"ms936", 936}, {L"windows-936", 936}, {L"cp949", 949}, {L"csksc56011987", 949}, {L"iso-ir-149", 949},
    {L"korean", 949}, {L"ks-c-5601", 949}, {L"ks-c5601", 949}, {L"ks_c_5601", 949}, {L"ks_c_5601-1987", 949},
    {L"ks_c_5601-1989", 949}, {L"ks_c_5601_1987", 949}, {L"ksc5601", 949}, {L"ksc_5601", 949}, {L"uhc", 949},
    {L"big5", 950}, {L"big5-hkscs", 950}, {L"cn-big5", 950}, {L"cp950", 950}, {L"csbig5", 950},
    {L"x-x-big5", 950}, {L"cp1125", 1125}, {L"cp1133", 1133}, {L"ibm-cp1133", 1133}, {L"cp1200", 1200},
    {L"ucs-2", 1200}, {L"ucs-2le", 1200}, {L"unicode", 1200}, {L"utf-16", 1200}, {L"utf-16le", 1200},
    {L"utf16", 1200}, {L"utf16le", 1200}, {L"cp1201", 1201}, {L"ucs-2be", 1201}, {L"unicodefffe", 1201},
    {L"utf-16be", 1201}, {L"utf16be", 1201}, {L"cp1250", 1250}, {L"ms-ee", 1250}, {L"windows-1250", 1250},
    {L"x-cp1250", 1250}, {L"cp1251", 1251}, {L"ms-cyrl", 1251}, {L"windows-1251", 1251}, {L"x-cp1251", 1251},
    {L"cp1252", 1252}, {L"ms-ansi", 1252}, {L"windows-1252", 1252}, {L"x-ansi", 1252}, {L"cp1253", 1253},
    {L"ms-greek", 1253}, {L"windows-1253", 1253}, {L"cp1254", 1254}, {L"ms-turk", 1254},
    {L"windows-1254", 1254}, {L"cp1255", 1255}, {L"ms-hebr", 1255}, {L"windows-1255", 1255}, {L"cp1256", 1256},
    {L"cp1256 ", 1256}, {L"ms-arab", 1256}, {L"windows-1256", 1256}, {L"cp1257", 1257}, {L"winbaltrim", 1257},
    {L"windows-1257", 1257}, {L"cp1258", 1258}, {L"windows-1258", 1258}, {L"cp1361", 1361}, {L"johab", 1361},
    {L"csmacintosh", 10000}, {L"mac", 10000}, {L"macintosh", 10000}, {L"x-mac-japanese", 10001},
    {L"x-mac-chinesetrad", 10002}, {L"x-mac-korean", 10003}, {L"x-mac-arabic", 10004}, {L"x-mac-hebrew", 10005},
    {L"x-mac-greek", 10006}, {L"x-mac-cyrillic", 10007}, {L"x-mac-chinesesimp", 10008},
    {L"x-mac-romanian", 10010}, {L"x-mac-ukrainian", 10017}, {L"x-mac-thai", 10021}, {L"x-mac-ce", 10029},
    {L"x-mac-icelandic", 10079}, {L"x-mac-turkish", 10081}, {L"x-mac-croatian", 10082}, {L"cp12000", 12000},
    {L"utf-32", 12000}, {L"utf-32le", 12000}, {L"utf32", 12000}, {L"utf32le", 12000}, {L"cp12001", 12001},
    {L"utf-32be", 12001}, {L"utf32be", 12001}, {L"x-chinese-cns", 20000}, {L"x-chinese_cns", 20000},
    {L"x-cp20001", 20001}, {L"x-chinese-eten", 20002}, {L"x_chinese-eten", 20002}, {L"x-cp20003", 20003},
    {L"x-cp20004", 20004}, {L"x-cp20005", 20005}, {L"x-ia5", 20105}, {L"x-ia5-german", 20106},
    {L"x-ia5-swedish", 20107}, {L"x-ia5-norwegian", 20108}, {L"ansi_x3.4-1968", 20127},
    {L"ansi_x3.4-1986", 20127}, {L"ascii", 20127}, {L"cp367", 20127}, {L"csascii", 20127}, {L"ibm367", 20127},
    {L"iso-ir-6", 20127}, {L"iso-ir-6us", 20127}, {L"iso646-us", 20127}, {L"iso_646.irv:1991", 20127},
    {L"us", 20127}, {L"us-ascii", 20127}, {L"x-cp20261", 20261}, {L"x-cp20269", 20269}, {L"cskoi8r", 20866},
    {L"koi", 20866}, {L"koi8", 20866}, {L"koi8-r", 20866}, {L"koi8r", 20866}, {L"cseucpkdfmtjapanese", 20932},
    {L"euc-jp", 20932}, {L"extended_unix_code_packed_format_for_japanese", 20932}, {L"x-cp20936", 20936},
    {L"x-cp20949", 20949}, {L"koi8-ru", 21866}, {L"koi8-u", 21866}, {L"cp819", 28591}, {L"csisolatin1", 28591},
    {L"ibm819", 28591}, {L"iso-8859-1", 28591}, {L"iso-ir-100", 28591}, {L"iso8859-1", 28591},
    {L"iso_8859-1", 28591}, {L"iso_8859-1:1987", 28591}, {L"l1", 28591}, {L"latin1", 28591},
    {L"csisolatin2", 28592}, {L"iso-8859-2", 28592}, {L"iso-ir-101", 28592}, {L"iso8859-2", 28592},
    {L"iso_8859-2", 28592}, {L"iso_8859-2:1987", 28592}, {L"l2", 28592}, {L"latin2", 28592},
    {L"csisolatin3", 28593}, {L"iso-8859-3", 28593}, {L"iso-ir-109", 28593}, {L"iso8859-3", 28593},
    {L"iso_8859-3", 28593}, {L"iso_8859-3:1988", 28593}, {L"l3", 28593}, {L"latin3", 28593},
    {L"csisolatin4", 28594}, {L"iso-8859-4", 28594}, {L"iso-ir-110", 28594}, {L"iso8859-4", 28594},
    {L"iso_8859-4", 28594}, {L"iso_8859-4:1988", 28594}, {L"l4", 28594}, {L"latin4", 28594},
    {L"csisolatin5", 28595}, {L"csisolatincyrillic", 28595}, {L"cyrillic", 28595}, {L"iso-8859-5", 28595},
    {L"iso-ir-144", 28595}, {L"iso8859-5", 28595}, {L"iso_8859-5", 28595}, {L"iso_8859-5:1988", 28595},
    {L"arabic", 28596}, {L"csisolatinarabic", 28596}, {L"ecma-114", 28596}, {L"iso-8859-6", 28596},
    {L"iso-ir-127", 28596}, {L"iso8859-6", 28596}, {L"iso_8859-6", 28596}, {L"iso_8859-6:1987", 28596},
    {L"csisolatingreek", 28597}, {L"ecma-118", 28597}, {L"elot_928", 28597}, {L"greek", 28597},
    {L"greek8", 28597}, {L"iso-8859-7", 28597}, {L"iso-ir-126", 28597}, {L"iso8859-7", 28597},
    {L"iso_8859-7", 28597}, {L"iso_8859-7:1987", 28597}, {L"csisolatinhebrew", 28598}, {L"hebrew", 28598},
    {L"iso-8859-8", 28598}, {L"iso-ir-138", 28598}, {L"iso8859-8", 28598}, {L"iso_8859-8", 28598},
    {L"iso_8859-8:1988", 28598}, {L"visual", 28598}, {L"iso-8859-9", 28599}, {L"iso-ir-148", 28599},
    {L"iso8859-9", 28599}, {L"iso_8859-9", 28599}, {L"iso_8859-9:1989", 28599}, {L"l5", 28599},
    {L"latin5", 28599}, {L"iso-8859-13", 28603}, {L"iso8859-13", 28603}, {L"iso-8859-15", 28605},
    {L"iso8859-15", 28605}, {L"iso_8859-15", 28605}, {L"l9", 28605}, {L"latin-9", 28605}, {L"latin9", 28605},
    {L"x-europa", 29001}, {L"iso-8859-8-i", 38598}, {L"iso8859-8-i", 38598}, {L"logical", 38598},
    {L"iso-2022-jp", 50220}, {L"_iso-2022-jp", 50221}, {L"cp50221", 50221}, {L"csiso2022jp", 50221},
    {L"iso-2022-jp-ms", 50221}, {L"iso2022-jp-ms", 50221}, {L"ms50221", 50221}, {L"windows-50221", 50221},
    {L"_iso-2022-jp$sio", 50222}, {L"csiso2022kr", 50225}, {L"iso-2022-kr", 50225}, {L"iso2022-kr", 50225},
    {L"x-cp50227", 50227}, {L"cp51932", 51932}, {L"ms51932", 51932}, {L"windows-51932", 51932},
    {L"x-euc", 51932}, {L"x-euc-jp", 51932}, {L"euc-cn", 51936}, {L"x-euc-cn", 51936}, {L"cseuckr", 51949},
    {L"euc-kr", 51949}, {L"hz-gb-2312", 52936}, {L"gb18030", 54936}, {L"iso-4873:1986", 54936},
    {L"x-iscii-de", 57002}, {L"x-iscii-be", 57003}, {L"x-iscii-ta", 57004}, {L"x-iscii-te", 57005},
    {L"x-iscii-as", 57006}, {L"x-iscii-or", 57007}, {L"x-iscii-ka", 57008}, {L"x-iscii-ma", 57009},
    {L"x-iscii-gu", 57010}, {L"x-iscii-pa", 57011}, {L"csunicode11utf7", 65000}, {L"unicode-1-1-utf-7", 65000},
    {L"utf-7", 65000}, {L"x-unicode-2-0-utf-7", 65000}, {L"cp65001", 65001}, {L"unicode-1-1-utf-8", 65001},
    {L"unicode-2-0-utf-8", 65001}, {L"utf-8", 65001}, {L"utf8", 65001}, {L"x-unicode-2-0-utf-8", 65001},
};

// HTML 4.01's character entities, and apos.
const NamedValue kEntities[] = {
    {L"nbsp", 160}, {L"iexcl", 161}, {L"cent", 162}, {L"pound", 163}, {L"curren", 164}, {L"yen", 165},
    {L"brvbar", 166}, {L"sect", 167}, {L"uml", 168}, {L"copy", 169}, {L"ordf", 170}, {L"laquo", 171},
    {L"not", 172}, {L"shy", 173}, {L"reg", 174}, {L"macr", 175}, {L"deg", 176}, {L"plusmn", 177},
    {L"sup2", 178}, {L"sup3", 179}, {L"acute", 180}, {L"micro", 181}, {L"para", 182}, {L"middot", 183},
    {L"cedil", 184}, {L"sup1", 185}, {L"ordm", 186}, {L"raquo", 187}, {L"frac14", 188}, {L"frac12", 189},
    {L"frac34", 190}, {L"iquest", 191}, {L"Agrave", 192}, {L"Aacute", 193}, {L"Acirc", 194}, {L"Atilde", 195},
    {L"Auml", 196}, {L"Aring", 197}, {L"AElig", 198}, {L"Ccedil", 199}, {L"Egrave", 200}, {L"Eacute", 201},
    {L"Ecirc", 202}, {L"Euml", 203}, {L"Igrave", 204}, {L"Iacute", 205}, {L"Icirc", 206}, {L"Iuml", 207},
    {L"ETH", 208}, {L"Ntilde", 209}, {L"Ograve", 210}, {L"Oacute", 211}, {L"Ocirc", 212}, {L"Otilde", 213},
    {L"Ouml", 214}, {L"times", 215}, {L"Oslash", 216}, {L"Ugrave", 217}, {L"Uacute", 218}, {L"Ucirc", 219},
    {L"Uuml", 220}, {L"Yacute", 221}, {L"THORN", 222}, {L"szlig", 223}, {L"agrave", 224}, {L"aacute", 225},
    {L"acirc", 226}, {L"atilde", 227}, {L"auml", 228}, {L"aring", 229}, {L"aelig", 230}, {L"ccedil", 231},
    {L"egrave", 232}, {L"eacute", 233}, {L"ecirc", 234}, {L"euml", 235}, {L"igrave", 236}, {L"iacute", 237},
    {L"icirc", 238}, {L"iuml", 239}, {L"eth", 240}, {L"ntilde", 241}, {L"ograve", 242}, {L"oacute", 243},
    {L"ocirc", 244}, {L"otilde", 245}, {L"ouml", 246}, {L"divide", 247}, {L"oslash", 248}, {L"ugrave", 249},
    {L"uacute", 250}, {L"ucirc", 251}, {L"uuml", 252}, {L"yacute", 253}, {L"thorn", 254}, {L"yuml", 255},
    {L"fnof", 402}, {L"Alpha", 913}, {L"Beta", 914}, {L"Gamma", 915}, {L"Delta", 916}, {L"Epsilon", 917},
    {L"Zeta", 918}, {L"Eta", 919}, {L"Theta", 920}, {L"Iota", 921}, {L"Kappa", 922}, {L"Lambda", 923},
    {L"Mu", 924}, {L"Nu", 925}, {L"Xi", 926}, {L"Omicron", 927}, {L"Pi", 928}, {L"Rho", 929}, {L"Sigma", 931},
    {L"Tau", 932}, {L"Upsilon", 933}, {L"Phi", 934}, {L"Chi", 935}, {L"Psi", 936}, {L"Omega", 937},
    {L"alpha", 945}, {L"beta", 946}, {L"gamma", 947}, {L"delta", 948}, {L"epsilon", 949}, {L"zeta", 950},
    {L"eta", 951}, {L"theta", 952}, {L"iota", 953}, {L"kappa", 954}, {L"lambda", 955}, {L"mu", 956},
    {L"nu", 957}, {L"xi", 958}, {L"omicron", 959}, {L"pi", 960}, {L"rho", 961}, {L"sigmaf", 962},
    {L"sigma", 963}, {L"tau", 964}, {L"upsilon", 965}, {L"phi", 966}, {L"chi", 967}, {L"psi", 968},
    {L"omega", 969}, {L"thetasym", 977}, {L"upsih", 978}, {L"piv", 982}, {L"bull", 8226}, {L"hellip", 8230},
    {L"prime", 8242}, {L"Prime", 8243}, {L"oline", 8254}, {L"frasl", 8260}, {L"weierp", 8472}, {L"image", 8465},
    {L"real", 8476}, {L"trade", 8482}, {L"alefsym", 8501}, {L"larr", 8592}, {L"uarr", 8593}, {L"rarr", 8594},
    {L"darr", 8595}, {L"harr", 8596}, {L"crarr", 8629}, {L"lArr", 8656}, {L"uArr", 8657}, {L"rArr", 8658},
    {L"dArr", 8659}, {L"hArr", 8660}, {L"forall", 8704}, {L"part", 8706}, {L"exist", 8707}, {L"empty", 8709},
    {L"nabla", 8711}, {L"isin", 8712}, {L"notin", 8713}, {L"ni", 8715}, {L"prod", 8719}, {L"sum", 8721},
    {L"minus", 8722}, {L"lowast", 8727}, {L"radic", 8730}, {L"prop", 8733}, {L"infin", 8734}, {L"ang", 8736},
    {L"and", 8743}, {L"or", 8744}, {L"cap", 8745}, {L"cup", 8746}, {L"int", 8747}, {L"there4", 8756},
    {L"sim", 8764}, {L"cong", 8773}, {L"asymp", 8776}, {L"ne", 8800}, {L"equiv", 8801}, {L"le", 8804},
    {L"ge", 8805}, {L"sub", 8834}, {L"sup", 8835}, {L"nsub", 8836}, {L"sube", 8838}, {L"supe", 8839},
    {L"oplus", 8853}, {L"otimes", 8855}, {L"perp", 8869}, {L"sdot", 8901}, {L"lceil", 8968}, {L"rceil", 8969},
    {L"lfloor", 8970}, {L"rfloor", 8971}, {L"lang", 9001}, {L"rang", 9002}, {L"loz", 9674}, {L"spades", 9824},
    {L"clubs", 9827}, {L"hearts", 9829}, {L"diams", 9830}, {L"quot", 34}, {L"amp", 38}, {L"lt", 60},
    {L"gt", 62}, {L"OElig", 338}, {L"oelig", 339}, {L"Scaron", 352}, {L"scaron", 353}, {L"Yuml", 376},
    {L"circ", 710}, {L"tilde", 732}, {L"ensp", 8194}, {L"emsp", 8195}, {L"thinsp", 8201}, {L"zwnj", 8204},
    {L"zwj", 8205}, {L"lrm", 8206}, {L"rlm", 8207}, {L"ndash", 8211}, {L"mdash", 8212}, {L"lsquo", 8216},
    {L"rsquo", 8217}, {L"sbquo", 8218}, {L"ldquo", 8220}, {L"rdquo", 8221}, {L"bdquo", 8222}, {L"dagger", 8224},
    {L"Dagger", 8225}, {L"permil", 8240}, {L"lsaquo", 8249}, {L"rsaquo", 8250}, {L"euro", 8364}, {L"apos", 39},
};

// Hash table with N buckets, filled once by the constructor and only read afterwards. It narrows a
// search down but does not decide it: names with the same sum modulo N share a bucket, so the
// caller has to compare length and text itself.
template <size_t N>
class BucketTable {
public:
    // Rows are appended in table order, so a bucket keeps the order of the source array. Only the
    // name pointers are stored, not the characters, so the names must outlive the table; the
    // string literals used here do.
    BucketTable(const NamedValue* entries, size_t count) : m_buckets(N) {
        for (size_t i = 0; i < count; ++i) {
            size_t len = wcslen(entries[i].name);
            m_buckets[Bucket(entries[i].name, len)].push_back(Entry{entries[i].name, len, entries[i].value});
        }
    }
    // The length is measured once at build time, so a lookup can reject a name of another length
    // without reading its characters.
    struct Entry {
        const wchar_t* name;
        size_t length;
        int value;
    };
    // Lower-casing before summing puts all ASCII case variants of a name into one bucket, which
    // the case-blind comparison depends on. "utf-8" and "UTF-8" both sum to 117+116+102+45+56 =
    // 436, and 436 % 155 gives bucket 126. Building and looking up must both use this function, or
    // names would be searched for in the wrong bucket.
    static size_t Bucket(const wchar_t* name, size_t len) {
        unsigned sum = 0;
        for (size_t i = 0; i < len; ++i) sum += ToLowerAsciiChar(name[i]);
        return sum % N;
    }
    // The candidates for a name, possibly none. The reference points into the table and stays
    // valid as long as the table does.
    const std::vector<Entry>& Entries(const wchar_t* name, size_t len) const { return m_buckets[Bucket(name, len)]; }

private:
    std::vector<std::vector<Entry>> m_buckets;
};

// Built on the first call; the language makes the initialisation of a local static safe when
// several threads arrive at once. The row count comes from sizeof, so a row added to kCharsets is
// picked up without further changes.
const BucketTable<155>& Charsets() {
    static const BucketTable<155> table(kCharsets, sizeof(kCharsets) / sizeof(kCharsets[0]));
    return table;
}

// Built on first use in the same way as Charsets, with its own bucket count.
const BucketTable<130>& Entities() {
    static const BucketTable<130> table(kEntities, sizeof(kEntities) / sizeof(kEntities[0]));
    return table;
}

// The code point an entity name stands for; 0 when unknown. Names that exist in two cases (Eacute and
// eacute) take the one written exactly, else the capitalised one; other names match in any case.
int EntityValue(const wchar_t* name, size_t len) {
    // Best match so far that differs in case; it is returned only if the loop meets no exact
    // spelling.
    int folded = 0;
    bool folded_capital = false;
    for (const auto& e : Entities().Entries(name, len)) {
        // The length test must come first: MatchName is told that both names have len units, so a
        // shorter e.name could be read past its end. Equal lengths also rule out its prefix
        // matches, leaving a plain comparison that ignores case.
        if (e.length != len || !xml_scan::MatchName(name, len, e.name, len, true)) continue;
        // An exact spelling ends the search wherever it stands in the bucket, so "eacute" gives
        // 233 although the row for "Eacute" comes earlier.
        if (wmemcmp(e.name, name, len) == 0) return e.value;
        bool capital = false;
        // A capital at any position counts, not just at the start: "lArr" is the capitalised
        // partner of "larr".
        for (size_t i = 0; i < len; ++i) capital = capital || (e.name[i] >= 'A' && e.name[i] <= 'Z');
        // Makes the result independent of row order. For "PRIME" the row "prime" is met first and
        // sets 8242, then "Prime" replaces it with 8243. For "EACUTE" the row "Eacute" sets 201
        // first, and "eacute" cannot displace it.
        if (!folded || (capital && !folded_capital)) {
            folded = e.value;
            folded_capital = capital;
        }
    }
    return folded;
}

}  // namespace

// Gives 0 for a null or empty name and -1 for a name that is not known, so callers can tell "no
// charset given" from "unknown charset".
int XmlDocument::CharsetToCodePage(const wchar_t* name) {
    if (!name || !*name) return 0;
    // A case-sensitive prefix test made before the table is consulted: "UTF-32" and "UTF-32BE"
    // both end here, while "utf-32be" goes on to the table and gives 12001.
    if (wcsncmp(name, L"UTF-32", 6) == 0) return 65005;
    size_t len = wcslen(name);
    // Long input is refused before it is hashed. The longest name in kCharsets has 45 units, so
    // the limit excludes no row.
    if (len >= 100) return -1;
    for (const auto& e : Charsets().Entries(name, len))
        if (e.length == len && xml_scan::MatchName(name, len, e.name, len, true)) return e.value;
    return -1;
}

// A negative length means that text ends at its NUL; otherwise exactly length units are read. Null
// text gives an empty string.
std::wstring XmlDocument::DecodeEntities(const wchar_t* text, int length) {
    std::wstring out;
    if (!text) return out;
    const size_t len = length < 0 ? wcslen(text) : (size_t)length;
    // Decoding never lengthens the text, so this one reservation is enough.
    out.reserve(len);
    AppendDecoded(out, text, len);
    return out;
}

// Appends the decoded text and leaves what out already holds untouched. text must not point into
// out, because the resize below may move its buffer.
void XmlDocument::AppendDecoded(std::wstring& out, const wchar_t* text, size_t len) {
    // Text without '&' has nothing to decode and is appended directly. This also handles len 0, so
    // &out[old] below refers to a real element.
    if (FindUnit(text, text + len, '&', '&') == text + len) {
        out.append(text, len);
        return;
    }
    const size_t old = out.size();
    out.resize(old + len);
    // The first resize made room for the undecoded length, and this one cuts it back to what was
    // written. With "a&lt;b" the string grows by 6 units, DecodeReferences returns 3, and 3
    // remain.
    out.resize(old + DecodeReferences(&out[old], text, len));
}

// Returns the number of units written and adds no NUL. out needs room for len units and may be
// text itself for decoding in place; any other overlap is not allowed, since the first copy uses
// wmemcpy. Unchanged stretches are moved as whole runs, and only when a replacement or the end of
// the text is reached.
size_t XmlDocument::DecodeReferences(wchar_t* out, const wchar_t* text, size_t len) {
    // Every reference that is replaced is longer than what replaces it, so out never overtakes what is
    // still to be read.
    size_t i = (size_t)(FindUnit(text, text + len, '&', '&') - text);
    // Everything before the first '&' is final. In place it is already where it belongs.
    if (out != text) wmemcpy(out, text, i);
    wchar_t* o = out + i;
    size_t run = i;  // start of the characters not yet copied
    // After a reference that is not replaced, the search resumes one unit past its '&', not past
    // its ';'. In "&a&lt;" the first attempt reads the name "a&lt", which is unknown; the next one
    // starts at the second '&', and the result is "&a<".
    for (; i < len; ++i) {
        i = (size_t)(FindUnit(text + i, text + len, '&', '&') - text);
        if (i == len) break;
        // Up to 9 characters before a ';', none from U+0080 up, never past the end.
        wchar_t name[10];
        size_t n = 0, k = i + 1;
        bool terminated = false;
        while (k < len) {
            wchar_t c = text[k];
            // Tested before the length limit, so a name of exactly 9 units followed by ';' is
            // still accepted.
            if (c == ';') {
                terminated = true;
                break;
            }
            // Stopping at 9 leaves the tenth element of name free for the NUL. The longest entity
            // name, "thetasym", and "#x10FFFF" have 8 units each and fit.
            if (c >= 0x80 || n == 9) break;
            name[n++] = c;
            ++k;
        }
        // Nothing is copied here: the '&' stays part of the pending run and goes out with it
        // later.
        if (!terminated) continue;
        // wcstol needs the terminator. The 9-unit limit also keeps it from overflowing: at most 8
        // decimal or 7 hexadecimal digits can follow the prefix.
        name[n] = 0;
        long value = 0;
        if (n && name[0] == '#') {
            // "&#x41;" and "&#65;" both give 65. Without digits, as in "&#;" or "&#x;", wcstol
            // returns 0 and the reference stays as written.
            if (n > 1 && (name[1] == 'x' || name[1] == 'X'))
                value = wcstol(name + 2, nullptr, 16);
            else
                value = wcstol(name + 1, nullptr, 10);
        } else if (n) {
            value = EntityValue(name, n);
        }
        // Values beyond Unicode (negative, above U+10FFFF) stay as written, like unknown names.
        wchar_t units[2];
        // A code point above U+FFFF takes two units, a surrogate pair. Even then the text shrinks:
        // "&#x10000;" has 9 units and becomes 2.
        size_t count = value > 0 ? Utf16EncodeChar((unsigned)value, units) : 0;
        if (!count) continue;
        // The pending run has to be moved before the replacement is written, since in place the
        // replacement could otherwise land on units not yet copied. wmemmove is needed because
        // source and target may overlap there.
        if (o != text + run) wmemmove(o, text + run, i - run);
        o += i - run;
        wmemcpy(o, units, count);
        o += count;
        // i is set to the ';' and the loop's increment steps over it. The next run starts just
        // after it, so decoded output is never scanned again: "&amp;lt;" becomes "&lt;" and not
        // "<".
        i = k;
        run = k + 1;
    }
    // Moves what follows the last replacement. Decoding "a&lt;b" in place, o stands at 2 and run
    // at 5, so "b" moves to index 2.
    if (o != text + run) wmemmove(o, text + run, len - run);
    // The tail was copied without advancing o, so its length is added here: 2 + 1 = 3 in that
    // example.
    return (size_t)(o - out) + (len - run);
}
