// MD5 message digest (RFC 1321).
#include <cstring>

#include "text/string_utils.h"

namespace {

// s must lie between 1 and 31, because a shift by 32 is undefined; k_shifts holds 4 to 23.
inline uint32_t rotl(uint32_t x, unsigned s) { return (x << s) | (x >> (32 - s)); }

const uint32_t k_sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

const unsigned k_shifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                               5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                               4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                               6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// Mixes one 64-byte block into state. The words are put together byte by byte, lowest first, so
// the result does not depend on the machine's byte order or on the alignment of block.
void transform(uint32_t state[4], const uint8_t* block) {
    uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = (uint32_t)block[4 * i] | (uint32_t)block[4 * i + 1] << 8 | (uint32_t)block[4 * i + 2] << 16 |
               (uint32_t)block[4 * i + 3] << 24;
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (unsigned i = 0; i < 64; ++i) {
        uint32_t f;
        unsigned g;
        // Each group of 16 steps has its own mixing function and its own order of reading the
        // words. Step 16 reads word (5 * 16 + 1) & 15 = 1 and step 17 word 6; step 32 starts at
        // word 5 and step 48 at word 0.
        if (i < 16) { f = (b & c) | (~b & d); g = i; }
        else if (i < 32) { f = (d & b) | (~d & c); g = (5 * i + 1) & 15; }
        else if (i < 48) { f = b ^ c ^ d; g = (3 * i + 5) & 15; }
        else { f = c ^ (b | ~d); g = (7 * i) & 15; }
        uint32_t t = d;
        d = c;
        c = b;
        b = b + rotl(a + f + k_sines[i] + m[g], k_shifts[i]);
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

// The buffer needs no clearing, since m_bits alone says how many of its bytes count.
void MD5::Reset() {
    m_state[0] = 0x67452301;
    m_state[1] = 0xefcdab89;
    m_state[2] = 0x98badcfe;
    m_state[3] = 0x10325476;
    m_bits = 0;
    m_digest_valid = false;
}

void MD5::Block(const uint8_t* block) { transform(m_state, block); }

void MD5::Update(const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (!p || !n) return;
    m_digest_valid = false;
    // The bytes waiting in the buffer, taken before m_bits grows. After 70 bytes, 6 are waiting;
    // an update of 100 fills the block with 58 and leaves 42 in the buffer.
    size_t used = (size_t)((m_bits >> 3) & 63);
    m_bits += (uint64_t)n << 3;
    if (used) {
        size_t take = 64 - used < n ? 64 - used : n;
        std::memcpy(m_buffer + used, p, take);
        p += take;
        n -= take;
        // Still short of a full block: everything went into the buffer, and no state changes.
        if (used + take < 64) return;
        Block(m_buffer);
    }
    for (; n >= 64; p += 64, n -= 64) Block(p);
    if (n) std::memcpy(m_buffer, p, n);
}

void MD5::Update(const char* text) {
    if (text) Update(text, std::strlen(text));
}

// The pointer leads into this object, and its bytes change when a digest is computed after further
// updates. Repeated calls without an update return the stored result.
const uint8_t* MD5::Digest() {
    if (m_digest_valid) return m_digest;
    // Pad a copy so that later Update calls continue the message.
    uint32_t state[4] = {m_state[0], m_state[1], m_state[2], m_state[3]};
    uint8_t tail[128];
    size_t used = (size_t)((m_bits >> 3) & 63);
    std::memcpy(tail, m_buffer, used);
    tail[used] = 0x80;
    // The 0x80 byte and the 8 length bytes must fit behind the data: 55 waiting bytes make exactly
    // 64, while 56 need a second block.
    size_t total = used < 56 ? 64 : 128;
    std::memset(tail + used + 1, 0, total - used - 1);
    // The length is in bits, lowest byte first, and counts the message without its padding.
    for (int i = 0; i < 8; ++i) tail[total - 8 + i] = (uint8_t)(m_bits >> (8 * i));
    transform(state, tail);
    if (total == 128) transform(state, tail + 64);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m_digest[4 * i + j] = (uint8_t)(state[i] >> (8 * j));
    m_digest_valid = true;
    return m_digest;
}

// Two lower-case digits per byte, high half first, so 0x0A gives "0a"; a null pointer gives an
// empty string.
std::string MD5::ToHex(const void* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    std::string s;
    if (!p) return s;
    s.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}
