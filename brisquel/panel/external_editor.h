// The external editor of a lyric file: the settings' command line ("notepad.exe %f") made into a program,
// its parameters and the folder it starts in.
#pragma once
#include <string>

struct editor_launch {
    std::wstring program;
    std::wstring parameters;  // each argument followed by one space
    std::wstring folder;      // the lyric file's folder
};

// false when the command line cannot be split. Each "%f" in the arguments after the program becomes the
// file's path in quotes; an argument that held blanks is quoted again, and a "%f" inside it becomes the
// bare path, so the path is never quoted twice. A "%f" in the program's name stays.
bool BuildEditorLaunch(const std::wstring& command_line, const std::wstring& file, editor_launch& out);
// Builds the launch and starts it through the shell; nothing when the command line cannot be split.
void RunExternalEditor(const std::wstring& command_line, const std::wstring& file);
