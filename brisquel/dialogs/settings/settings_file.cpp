/*
 * Moves a settings record to and from a file as one block of bytes. Export collects the stream in
 * memory before the file is touched. Import reads the whole file, checks its size and leading
 * version, and parses it into a copy that replaces the caller's record only on success.
 */
#include "dialogs/settings/settings_file.h"
#include "config/lyric_config.h"
#include "store/lyric_saving.h"
#include "fb/services.h"
#include <cstring>
#include <vector>

namespace {
// A settings stream is a few kilobytes; anything far larger is not one.
constexpr uint64_t kLargestFile = 1 << 20;
}  // namespace

bool ExportSettingsFile(const lyric_config& settings, const std::wstring& path) {
    abort_callback_dummy abort;
    stream_writer_buffer stream;
    settings.WriteToStream(&stream, abort);
    return WriteFileWhole(path, std::string(stream.m_buffer.begin(), stream.m_buffer.end()));
}

bool ImportSettingsFile(const std::wstring& path, lyric_config& into) {
    abort_callback_dummy abort;
    std::vector<uint8_t> data;
    try {
        file_ptr file;
        filesystem::g_open_read(file, fb_utf8(path).c_str(), abort);
        uint64_t size = file->get_size(abort);
        // The four bytes of the version must be there, and the upper limit of 1048576 bytes is
        // tested before the buffer is allocated.
        if (size < 4 || size > kLargestFile) return false;
        data.resize((size_t)size);
        if (file->read(data.data(), data.size(), abort) != data.size()) return false;
    } catch (...) {
        // The player's filesystem reports failures by throwing; here they become a plain false.
        return false;
    }
    uint32_t version;
    // Only a look ahead: the reader below starts at the first byte again and meets the version
    // itself.
    std::memcpy(&version, data.data(), 4);
    if (version < lyric_config::kOldestStreamVersion || version > lyric_config::kStreamVersion) return false;
    lyric_config read = into;
    stream_reader_memblock stream(data.data(), data.size());
    if (!read.ReadFromStream(&stream, data.size(), abort)) return false;
    into = read;
    return true;
}
