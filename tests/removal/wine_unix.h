#pragma once
// The Linux side of the Wine prefix, reached from a test: Wine cannot create
// symbolic links itself, so the test makes them with the host's own tools.

#include <string>
#include <vector>

namespace wineunix {

// False on a system that is not Wine (the tests that need it then skip).
bool Available();

// The host path of a Windows path (its last part need not exist).
std::string HostPath(const std::wstring& windowsPath);

// Runs a host program and waits for it; true when it exits with 0.
bool Run(const std::vector<std::string>& argv);

// A host symbolic link at `link` to the folder or file `target`.
bool MakeSymlink(const std::wstring& target, const std::wstring& link);
// Deletes the link itself (never what it points to).
bool RemoveSymlink(const std::wstring& link);

// The host's permission bits of a file or folder in octal, e.g. "770"
// (Wine turns a DACL into them); empty when they cannot be read.
std::string HostMode(const std::wstring& path);

// Maps the drive letter `letter` to the folder `target` through the prefix's
// dosdevices folder, and removes that mapping again.
bool MapDrive(wchar_t letter, const std::wstring& target);
bool UnmapDrive(wchar_t letter);

}  // namespace wineunix
