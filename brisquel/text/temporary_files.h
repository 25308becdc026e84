// The temporary files of brisquel's whole-file saves: a save writes "<name>.<pid>.<tid>.tmp" beside its
// target and replaces the target with it only when it is whole. A save killed on the way leaves its
// temporary behind; the next save of the same file removes such leftovers.
#pragma once
#include <string>

// "<path>.<process id>.<thread id>.tmp" for the calling thread.
std::wstring TemporaryPathFor(const std::wstring& path);

// Removes the files beside path named exactly "<name>.<digits>.<digits>.tmp", except this process's own
// (another of its threads may be writing one) and those whose process id belongs to a running process.
void RemoveStaleTemporaries(const std::wstring& path);
