// The configuration record file: magic, version, count, then per record GUID + uint32 size + bytes, then an
// FNV-1a checksum of everything before it. Anything inconsistent makes the whole file count as absent.
#include "config_record_file.h"
#include "host.h"

namespace host {

namespace {
// The xor comes before the multiply and the product wraps modulo 2^32; a change to either makes
// existing files fail their checksum.
uint32_t fnv1a(const uint8_t* p, size_t n) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 16777619u;
    return h;
}

const char kConfigMagic[8] = {'F', 'B', 'H', 'O', 'S', 'T', 'C', 'F'};
const uint32_t kConfigVersion = 1;
const size_t kMaxConfigFile = 64u << 20;
}  // namespace

bool read_config_file(const std::wstring& path, std::map<GUID, std::vector<uint8_t>, guid_compare>& out) {
    out.clear();
    std::string data;
    bool ok = read_whole_file(path, kMaxConfigFile, data);
    // An empty store takes 20 bytes: 8 magic, 4 version, 4 count, 4 checksum. The minimum also
    // keeps the subtractions of 4 and 12 below from wrapping.
    if (!ok || data.size() < 20 || memcmp(data.data(), kConfigMagic, 8) != 0) return false;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data.data());
    uint32_t sum;
    memcpy(&sum, bytes + data.size() - 4, 4);
    if (sum != fnv1a(bytes, data.size() - 4)) return false;
    // The reader sees version, count and records only, without the magic (8) and the checksum (4);
    // for a 20-byte file that is 8 bytes.
    stream_reader_memblock r(bytes + 8, data.size() - 12);
    abort_callback_dummy abort;
    try {
        if (r.read_lendian<uint32_t>(abort) != kConfigVersion) return false;
        uint32_t count = r.read_lendian<uint32_t>(abort);
        for (uint32_t i = 0; i < count; i++) {
            GUID g;
            r.read_object(&g, sizeof(g), abort);
            uint32_t n = r.read_lendian<uint32_t>(abort);
            // Checked before the vector is allocated, so a wrong length cannot ask for up to 4 GB.
            if (n > r.remaining()) return out.clear(), false;
            std::vector<uint8_t> value(n);
            r.read_object(value.data(), n, abort);
            // When a GUID occurs twice, the later record wins.
            out[g] = std::move(value);
        }
        if (r.remaining() != 0) return out.clear(), false;
    } catch (const std::exception&) {
        // A read past the end throws; the records stored so far are dropped, so false comes with
        // an empty map.
        out.clear();
        return false;
    }
    return true;
}

void write_config_file(const std::wstring& path, const std::map<GUID, std::vector<uint8_t>, guid_compare>& records) {
    abort_callback_dummy abort;
    stream_writer_buffer w;
    w.write(kConfigMagic, 8, abort);
    w.write_lendian<uint32_t>(kConfigVersion, abort);
    w.write_lendian<uint32_t>((uint32_t)records.size(), abort);
    for (auto& [g, bytes] : records) {
        w.write(&g, sizeof(g), abort);
        w.write_lendian<uint32_t>((uint32_t)bytes.size(), abort);
        if (!bytes.empty()) w.write(bytes.data(), bytes.size(), abort);
    }
    // The argument is computed before the write appends to the buffer, so the sum covers
    // everything but itself.
    w.write_lendian<uint32_t>(fnv1a(w.m_buffer.data(), w.m_buffer.size()), abort);

    size_t slash = path.find_last_of(L"\\/");
    if (slash != std::wstring::npos) create_folder_tree(path.substr(0, slash));
    write_file_replacing(path, w.m_buffer.data(), w.m_buffer.size());
}

}  // namespace host
