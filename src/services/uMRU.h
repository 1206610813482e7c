// The recent-files list: the image files opened last, newest last, stored in the section
// "MRUFileList" of the local settings file. The main window binds the eight File menu items
// to MRUSlots() and rebuilds them whenever the change handler runs.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lmd {

class tIniFile;

constexpr int MRUSlotCount = 8;

// Clamps capacity into 0 ... 8, empties the list and installs the handler that rebuilds the
// menu (called after every change of the list).
void MRUInit(int capacity, std::function<void()> onChange = {});
int MRUCapacity();

// Makes path the newest entry; an equal entry (compared exactly, case-sensitive) moves to the
// newest end, and a full list drops its oldest entry. An empty path is ignored.
void MRUAdd(const std::string& path);
// Deletes the entry equal to path, if any.
void MRURemove(const std::string& path);

// The entries, oldest first.
const std::vector<std::string>& MRUPaths();

struct tMRUFile {
    std::string Path;     // the path shown by the slot, empty for an unused slot
    std::string Existing; // Path when that file exists, else empty (and the entry is removed)
};
// The file of the slot with tag 1 ... 8: tag t shows list position 8 - t, so tag 8 holds the
// oldest entry and the visible block's top slot the newest.
tMRUFile MRUGetFile(int tag);

struct tMRUSlot {
    int Tag = 0;          // 1 ... 8, the menu order
    bool Visible = false; // the list has an entry for this slot
    int Number = 0;       // 1 for the newest file; the caption is "&" + Number + " " + path
    std::string Path;
};
// The eight slots in tag order, as the menu shows them.
std::vector<tMRUSlot> MRUSlots();

// Reads the keys capacity ... "1" of "MRUFileList" (oldest first); drops entries shorter than
// 3 characters, not absolute, on optical drives, RAM disks or file systems of unknown type, on
// network drives unless "RemoteDrivesOK" is true, and entries whose file is missing.
void MRULoad(const tIniFile& ini);
// Writes all eight keys: the entry at position i under the key capacity - i, or an empty
// value when there is no such entry or its file no longer exists.
void MRUSave(tIniFile& ini);

enum class tDriveType { Unknown, Fixed, Network, Optical, RamDisk };
// Maps a Linux file-system type name (as QStorageInfo reports it) to a drive type.
tDriveType DriveTypeOfFileSystem(const std::string& fsType);
// The drive type of the file system holding path (QStorageInfo); Unknown when not found.
tDriveType DriveTypeOfPath(const std::string& path);
// Replaces the drive-type lookup (tests); an empty function restores DriveTypeOfPath.
void SetMRUDriveTypeSource(std::function<tDriveType(const std::string&)> source);

} // namespace lmd
