// File names as the programs write them ("graphic\data.dan") mapped onto the Linux file
// system: '\' becomes '/', and each part of the name is found whatever its letter case.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The program folder, with a trailing '/': the folder of the running executable (from
// /proc/self/exe) unless SetProgramFolder chose another. Everything that looks for files
// beside the program (the settings file, the data folder, the music library) asks here.
std::string ExeDir();
// Makes Folder the program folder (the scripted runner's temporary one); an empty text
// goes back to the executable's folder.
void SetProgramFolder(std::string_view Folder);

// '\' to '/'; nothing else changes.
std::string NativePath(std::string_view Path);

// The existing file or folder that Path names, matching each part of the name without
// regard to case when the exact name does not exist. When nothing matches, the native
// the part that exists is resolved and the rest kept as written, so that a new file is
// created under the existing folder with the name as given.
std::string ResolvePath(std::string_view Path);

bool FileExists(std::string_view Path);
bool DirectoryExists(std::string_view Path);

std::string GetCurrentDir();
bool SetCurrentDir(std::string_view Path);

// Writes the whole of Data to Path through a temporary file in the same folder that is
// then renamed over the old file: a crash leaves the old file or the new one, never half.
// A symbolic link at Path is followed: the file it points to is replaced, the link stays.
// The temporary's name carries the writer's process id ("NAME.tmp-PID-XXXXXX"); those of
// writers no longer running are removed first, so a killed save leaves no lasting litter.
// After the rename the folder is synced, so the new name survives a power cut.
// Returns false (and leaves any old file as it was) when the write fails.
bool WriteFileAtomically(std::string_view Path, std::string_view Data);
// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(std::string_view Path, std::string& Data);

enum class TReadResult { Ok, Missing, Unreadable, TooLarge };
// Reads a whole file of at most MaxBytes. Missing: nothing of that name; Unreadable: it is
// there but cannot be read (a folder, a named pipe or anything else that is no regular
// file, no permission, a read error), with the reason in *Why; TooLarge: more than
// MaxBytes, of which nothing is kept. Only a regular file is opened (OpenRegularFile).
TReadResult ReadFileLimited(std::string_view Path, std::string& Data, std::size_t MaxBytes, std::string* Why = nullptr);

}  // namespace platform
