// Title formatting of tracks for the rest of brisquel: patterns and compiled scripts evaluated through the
// player, with the component's own function $replace_accent. None of these throw; every failure gives an
// empty result and false. Any thread.
#pragma once
#include <string>
#include "fb/services.h"

// Handles no field and one function, $replace_accent(text) (name in any case): text with the accented
// Latin vowels, Ý/ý and ñ replaced by their plain letters. Keeps a reference to its track.
class trackinfo_titleformat_hook : public titleformat_hook {
public:
    explicit trackinfo_titleformat_hook(const metadb_handle_ptr& track) : m_track(track) {}
    bool process_field(titleformat_text_out* out, const char* name, size_t name_len, bool& found_flag) override;
    bool process_function(titleformat_text_out* out, const char* name, size_t name_len,
                          titleformat_hook_function_params* params, bool& found_flag) override;
    const metadb_handle_ptr& track() const { return m_track; }

private:
    metadb_handle_ptr m_track;
};

// The replacement table of $replace_accent on a UTF-16 text.
std::wstring ReplaceAccents(std::wstring text);

// Evaluates pattern (null: none) for track (empty: none, which fails) into out.
bool FormatTrack(std::wstring& out, const metadb_handle_ptr& track, const wchar_t* pattern);
// The same into UTF-8.
bool FormatTrack(string8& out, const metadb_handle_ptr& track, const wchar_t* pattern);
// The same with $replace_accent available; an empty track formats the playing one.
bool FormatTrackWithHook(std::wstring& out, const metadb_handle_ptr& track, const wchar_t* pattern);
// A compiled script for track through the player: the playing track (also when track is empty) with its
// dynamic information, any other through its own handle.
bool FormatTrackScript(const metadb_handle_ptr& track, titleformat_hook* hook, string8& out,
                       const titleformat_object_ptr& script);
