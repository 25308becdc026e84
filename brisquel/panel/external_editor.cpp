/*
 * Splits the editor's command line by the Windows argument rules, puts the lyric file's path in
 * place of the marks, and hands program, parameters and folder to the shell.
 */
#include "panel/external_editor.h"
#include "wpf/helpers/shell.h"
#include <windows.h>
#include <shellapi.h>

namespace {
// Every "%f" replaced left to right; the inserted text is not searched again.
std::wstring ReplaceFileMarks(const std::wstring& text, const std::wstring& with) {
    std::wstring out;
    for (size_t at = 0;;) {
        size_t found = text.find(L"%f", at);
        if (found == std::wstring::npos) return out + text.substr(at);
        out += text.substr(at, found - at) + with;
        at = found + 2;
    }
}
}  // namespace

bool BuildEditorLaunch(const std::wstring& command_line, const std::wstring& file, editor_launch& out) {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(command_line.c_str(), &count);
    if (!arguments) return false;
    // Cleared only after the split worked, so out is untouched when this returns false.
    out = {};
    if (count > 0) out.program = arguments[0];
    std::wstring quoted = L"\"" + file + L"\"";
    for (int i = 1; i < count; i++) {
        std::wstring argument = arguments[i];
        // The split removed the outer quotes, so an argument with blanks needs them again. For
        // C:\a\b.lrc a plain %f becomes "C:\a\b.lrc", while "/open %f" becomes "/open C:\a\b.lrc".
        if (argument.find_first_of(L" \t") != std::wstring::npos)
            out.parameters += L"\"" + ReplaceFileMarks(argument, file) + L"\" ";
        else out.parameters += ReplaceFileMarks(argument, quoted) + L" ";
    }
    // The argument array is the caller's to free, and every argument has been copied by now.
    LocalFree(arguments);
    size_t slash = file.rfind(L'\\');
    out.folder = slash == std::wstring::npos ? file : file.substr(0, slash);
    return true;
}

void RunExternalEditor(const std::wstring& command_line, const std::wstring& file) {
    editor_launch launch;
    if (!BuildEditorLaunch(command_line, file, launch)) return;
    ShellRun(launch.program.c_str(), launch.parameters.c_str(), launch.folder.c_str());
}
