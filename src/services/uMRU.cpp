/*
 * Keeps one recent-files list, oldest first, in a shared state with its capacity, a change handler
 * and an optional drive-type lookup. MRUInit sets the capacity and the handler. MRUAdd, MRURemove
 * and MRULoad change the list and then call the handler. MRUSlots and MRUGetFile map the eight
 * fixed menu tags onto list positions, and MRUSave writes the list back. MRULoad reads only up to
 * the current capacity, so MRUInit should run first.
 */
#include "uMRU.h"

#include "IniFile.h"

#include <QStorageInfo>
#include <QString>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace lmd {

namespace {

constexpr char Section[] = "MRUFileList";

struct tMRUState {
    int capacity = MRUSlotCount;
    // MRUAdd never lets this grow past capacity, and no path appears twice.
    std::vector<std::string> paths; // oldest first
    std::function<void()> onChange;
    std::function<tDriveType(const std::string&)> driveType;
};

tMRUState& State() {
    static tMRUState state;
    return state;
}

// Runs the handler after each change so the menu can be rebuilt; nothing happens before one is
// installed.
void Changed() {
    if (State().onChange) State().onChange();
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

tDriveType DriveType(const std::string& path) {
    const auto& source = State().driveType;
    // The injected lookup lets tests fix the type without real mounts.
    return source ? source(path) : DriveTypeOfPath(path);
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

} // namespace

void MRUInit(int capacity, std::function<void()> onChange) {
    tMRUState& s = State();
    // E.g. 12 becomes 8 and -1 becomes 0; a capacity of 0 makes MRUAdd ignore every path.
    s.capacity = std::clamp(capacity, 0, MRUSlotCount);
    s.paths.clear();
    s.onChange = std::move(onChange);
    Changed();
}

int MRUCapacity() {
    return State().capacity;
}

const std::vector<std::string>& MRUPaths() {
    return State().paths;
}

void MRUAdd(const std::string& path) {
    tMRUState& s = State();
    if (path.empty() || s.capacity == 0) return;
    const auto found = std::find(s.paths.begin(), s.paths.end(), path);
    // With capacity 2 and [a, b], adding c drops a and gives [b, c]; adding b then gives [c, b],
    // because the existing entry is removed rather than the oldest.
    if (found != s.paths.end()) {
        s.paths.erase(found);
    } else if (static_cast<int>(s.paths.size()) >= s.capacity) {
        s.paths.erase(s.paths.begin());
    }
    s.paths.push_back(path);
    Changed();
}

void MRURemove(const std::string& path) {
    tMRUState& s = State();
    const auto found = std::find(s.paths.begin(), s.paths.end(), path);
    if (found == s.paths.end()) return;
    s.paths.erase(found);
    Changed();
}

tMRUFile MRUGetFile(int tag) {
    const tMRUState& s = State();
    // The slots are fixed, so the position follows from the tag alone, whatever the capacity.
    const int position = MRUSlotCount - tag;
    // With three entries, tag 6 gives position 2 (the newest), and tag 5 gives position 3, past
    // the end, so an empty result.
    if (tag < 1 || tag > MRUSlotCount || position >= static_cast<int>(s.paths.size())) return {};
    tMRUFile file;
    file.Path = s.paths[static_cast<size_t>(position)];
    // A missing file is taken out of the list here, which also runs the change handler.
    if (FileExists(file.Path))
        file.Existing = file.Path;
    else
        MRURemove(file.Path);
    return file;
}

std::vector<tMRUSlot> MRUSlots() {
    const tMRUState& s = State();
    const int count = static_cast<int>(s.paths.size());
    std::vector<tMRUSlot> result;
    int number = 1;
    for (int tag = 1; tag <= MRUSlotCount; ++tag) {
        tMRUSlot slot;
        slot.Tag = tag;
        // Slot tag t is visible when the list has at least 9 - t entries; with three entries, tags
        // 6, 7 and 8 show, numbered 1, 2 and 3, and tag 6 holds the newest.
        if (count >= MRUSlotCount + 1 - tag) {
            slot.Visible = true;
            slot.Number = number++;
            slot.Path = s.paths[static_cast<size_t>(MRUSlotCount - tag)];
        }
        result.push_back(slot);
    }
    return result;
}

void MRULoad(const tIniFile& ini) {
    tMRUState& s = State();
    s.paths.clear();
    const bool remoteOK = ini.ReadBool(Section, "RemoteDrivesOK", false);
    // Keys run from capacity down to 1, so the highest key lands first and becomes the oldest
    // entry, matching the keys MRUSave writes.
    for (int key = s.capacity; key >= 1; --key) {
        const std::string path = ini.ReadString(Section, std::to_string(key), "");
        if (path.size() < 3 || path[0] != '/') continue;
        const tDriveType type = DriveType(path);
        // Fixed drives always pass and network drives only with RemoteDrivesOK; every other type,
        // Unknown included, is dropped.
        if (type != tDriveType::Fixed && !(type == tDriveType::Network && remoteOK)) continue;
        if (!FileExists(path)) continue;
        // A path stored twice would break the one-entry-per-file rule of MRUAdd.
        if (std::find(s.paths.begin(), s.paths.end(), path) != s.paths.end()) continue;
        s.paths.push_back(path);
    }
    Changed();
}

void MRUSave(tIniFile& ini) {
    const tMRUState& s = State();
    for (int i = 0; i < MRUSlotCount; ++i) {
        const bool inList = i < s.capacity && i < static_cast<int>(s.paths.size());
        const std::string value = inList && FileExists(s.paths[static_cast<size_t>(i)])
                                      ? s.paths[static_cast<size_t>(i)]
                                      : std::string();
        // Keys above the capacity hold nothing.
        const int key = i < s.capacity ? s.capacity - i : i + 1;
        ini.WriteString(Section, std::to_string(key), value);
    }
}

tDriveType DriveTypeOfFileSystem(const std::string& fsType) {
    if (fsType.empty()) return tDriveType::Unknown;
    // The prefix tests also match variants such as "nfs4" and "smbfs".
    if (StartsWith(fsType, "nfs") || fsType == "cifs" || StartsWith(fsType, "smb") ||
        fsType == "sshfs" || fsType == "fuse.sshfs" || fsType == "fuse.gvfsd-fuse")
        return tDriveType::Network;
    if (fsType == "iso9660" || fsType == "udf") return tDriveType::Optical;
    if (fsType == "tmpfs" || fsType == "ramfs") return tDriveType::RamDisk;
    // Any other non-empty name, such as "ext4" or "btrfs", counts as a fixed drive.
    return tDriveType::Fixed;
}

tDriveType DriveTypeOfPath(const std::string& path) {
    const QStorageInfo info(QString::fromStdString(path));
    // A path that QStorageInfo cannot resolve to a mounted volume gives Unknown, which MRULoad
    // drops.
    if (!info.isValid()) return tDriveType::Unknown;
    return DriveTypeOfFileSystem(info.fileSystemType().toStdString());
}

void SetMRUDriveTypeSource(std::function<tDriveType(const std::string&)> source) {
    State().driveType = std::move(source);
}

} // namespace lmd
